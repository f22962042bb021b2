// Trust anchors of the service clients (OpenSSL).
#include "services/net/trust.h"

#include "fileread.h"

#include <cerrno>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string>

namespace {

/* Reads every certificate of a PEM file into store, or without a store
 * the first one alone (the file is only judged): the file judged by its
 * size first, never one larger than SVILO_CA_FILE_MAX, and the
 * certificates taken from the bytes read. The number read, or -errno
 * (EFBIG for a file too large, EINVAL for one that is no regular file,
 * EBADMSG for one without a certificate). */
int load_certs(X509_STORE *store, const char *path)
{
	std::string pem;
	const int err = file_read_all(path, SVILO_CA_FILE_MAX, pem);
	if (err)
		return -err;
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

} // namespace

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

int net_trust_apply(struct ssl_ctx_st *ctx, const char *ca_file)
{
	if (!ctx)
		return EINVAL;
	if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
		ERR_clear_error();
		return EIO;
	}
	SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
	return net_trust_add_file(ctx, ca_file);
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
