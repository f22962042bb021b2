// Trust anchors of the service clients (OpenSSL).
#include "services/net/trust.h"

#include "fileread.h"

#include <cerrno>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <memory>
#include <mutex>
#include <string>

namespace {

/* The CA file as the core's start read it (net_trust_keep): every later
 * reading of that path takes these bytes, whatever the file has become
 * since. The anchors' reader threads read it too. */
std::mutex kept_lock;
std::string kept_path;                        /* guarded by kept_lock */
std::shared_ptr<const std::string> kept_pem;  /* guarded by kept_lock */

std::shared_ptr<const std::string> kept_for(const char *path)
{
	std::lock_guard<std::mutex> lk(kept_lock);
	return kept_pem && kept_path == path ? kept_pem : nullptr;
}

/* The PEM text of path: the kept bytes, or the file read now (judged by
 * its size first, never one larger than SVILO_CA_FILE_MAX). */
int pem_of(const char *path, std::shared_ptr<const std::string> &out)
{
	out = kept_for(path);
	if (out)
		return 0;
	auto pem = std::make_shared<std::string>();
	const int err = file_read_all(path, SVILO_CA_FILE_MAX, *pem);
	if (err)
		return err;
	out = std::move(pem);
	return 0;
}

/* Reads every certificate of PEM text into store, or without a store the
 * first one alone (the text is only judged). The number read, or
 * -EBADMSG for a text without a certificate (-ENOMEM). */
int parse_certs(X509_STORE *store, const std::string &pem)
{
	BIO *bio = BIO_new_mem_buf(pem.data(), (int)pem.size());
	if (!bio)
		return -ENOMEM;
	int n = 0;
	for (;;) {
		X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
		if (!cert)
			break;
		if (store)
			(void)X509_STORE_add_cert(store, cert); /* dup is fine */
		X509_free(cert);
		n++;
		if (!store)
			break;
	}
	ERR_clear_error();
	BIO_free(bio);
	return n ? n : -EBADMSG;
}

/* parse_certs of the PEM file at path, whose text goes to *text when
 * asked; -errno when it can't be read (EFBIG for a file too large, EINVAL
 * for one that is no regular file). */
int load_certs(X509_STORE *store, const char *path,
	       std::shared_ptr<const std::string> *text = nullptr)
{
	std::shared_ptr<const std::string> pem;
	const int err = pem_of(path, pem);
	if (err)
		return -err;
	if (text)
		*text = pem;
	return parse_certs(store, *pem);
}

} // namespace

int net_trust_keep(const char *ca_file)
{
	net_trust_forget();
	if (!ca_file || !*ca_file)
		return 0;
	std::shared_ptr<const std::string> pem;
	const int n = load_certs(nullptr, ca_file, &pem);
	if (n < 0)
		return -n;
	std::lock_guard<std::mutex> lk(kept_lock);
	kept_path = ca_file;
	kept_pem = std::move(pem);
	return 0;
}

void net_trust_forget(void)
{
	std::lock_guard<std::mutex> lk(kept_lock);
	kept_path.clear();
	kept_pem.reset();
}

int net_trust_check_file(const char *ca_file)
{
	if (!ca_file || !*ca_file)
		return 0;
	const int n = load_certs(nullptr, ca_file);
	return n < 0 ? -n : 0;
}

int net_trust_add_file(struct ssl_ctx_st *ctx, const char *ca_file)
{
	if (!ctx)
		return EINVAL;
	if (!ca_file || !*ca_file)
		return 0;
	const int n = load_certs(SSL_CTX_get_cert_store(ctx), ca_file);
	return n < 0 ? -n : 0;
}

int net_trust_store(struct x509_store_st **out, const char *ca_file)
{
	X509_STORE *store = X509_STORE_new();
	if (!store)
		return ENOMEM;
	if (X509_STORE_set_default_paths(store) != 1) {
		ERR_clear_error();
		X509_STORE_free(store);
		return EIO;
	}
	if (ca_file && *ca_file) {
		const int n = load_certs(store, ca_file);
		if (n < 0) {
			X509_STORE_free(store);
			return -n;
		}
	}
	*out = store;
	return 0;
}
