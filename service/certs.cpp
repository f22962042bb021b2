// Throw-away CA and server certificates (OpenSSL 3).
#include "certs.h"

#include <arpa/inet.h>
#include <fstream>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace svc {

// Makes P-256 keys with X.509 certificates, either self-signed authorities or server certificates
// signed by one. Cert owns a KeyPair built by make(); when that fails the Cert stays empty, its
// PEM texts are empty and write() returns false. refusals() uses the same path to build server
// certificates that a client must turn down.
struct KeyPair {
	EVP_PKEY *key = nullptr;
	X509 *cert = nullptr;
	~KeyPair()
	{
		EVP_PKEY_free(key);
		X509_free(cert);
	}
};

namespace {

bool add_ext(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
	X509V3_CTX ctx;
	X509V3_set_ctx_nodb(&ctx);
	// Gives the extension code both certificates: "hash" reads the subject's key and "keyid" the
	// issuer's identifier.
	X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
	X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid,
						  value.c_str());
	if (!ext)
		return false;
	const bool ok = X509_add_ext(cert, ext, -1) == 1;
	// X509_add_ext stores a copy, so this one is freed whatever the result.
	X509_EXTENSION_free(ext);
	return ok;
}

std::string alt_names(const std::vector<std::string> &names)
{
	std::string out;
	for (const std::string &n : names) {
		unsigned char buf[16];
		const bool ip = inet_pton(AF_INET, n.c_str(), buf) == 1 ||
				inet_pton(AF_INET6, n.c_str(), buf) == 1;
		if (!out.empty())
			out += ",";
		out += (ip ? "IP:" : "DNS:") + n;
	}
	return out;
}

KeyPair *make(const std::string &cn, const KeyPair *issuer, bool ca,
	      const std::vector<std::string> &names, long from_s, long until_s)
{
	KeyPair *kp = new KeyPair;
	kp->key = EVP_EC_gen("P-256");
	kp->cert = X509_new();
	bool ok = kp->key && kp->cert;
	if (ok) {
		X509 *c = kp->cert;
		unsigned char serial[8];
		RAND_bytes(serial, sizeof(serial));
		// With the top bit clear the serial number encodes as a positive integer without an extra
		// zero byte.
		serial[0] &= 0x7f;
		BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
		BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
		BN_free(bn);
		// The field counts from zero: 2 means version 3, which extensions require.
		X509_set_version(c, 2);
		X509_gmtime_adj(X509_getm_notBefore(c), from_s);
		X509_gmtime_adj(X509_getm_notAfter(c), until_s);
		// Has to be set before the extensions, because the subject key identifier is hashed from
		// it.
		X509_set_pubkey(c, kp->key);
		X509_NAME *name = X509_get_subject_name(c);
		X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
			(const unsigned char *)cn.c_str(), -1, -1, 0);
		// Without an issuer the certificate names itself as issuer and is signed with its own key.
		X509 *icert = issuer ? issuer->cert : c;
		X509_set_issuer_name(c, X509_get_subject_name(icert));
		ok = add_ext(c, icert, NID_basic_constraints,
			     ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
		     add_ext(c, icert, NID_subject_key_identifier, "hash") &&
		     add_ext(c, icert, NID_key_usage,
			     ca ? "critical,keyCertSign,cRLSign"
				: "critical,digitalSignature");
		if (ok && !ca)
			ok = add_ext(c, icert, NID_ext_key_usage, "serverAuth") &&
			     (names.empty() ||
			      add_ext(c, icert, NID_subject_alt_name,
				      alt_names(names)));
		// Copies the subject key identifier that make() gave the issuer.
		if (ok && issuer)
			ok = add_ext(c, icert, NID_authority_key_identifier,
				     "keyid:always");
		// Signing comes last because the signature covers all the fields and extensions above.
		ok = ok && X509_sign(c, issuer ? issuer->key : kp->key,
				     EVP_sha256()) > 0;
	}
	if (!ok) {
		delete kp;
		return nullptr;
	}
	return kp;
}

std::string pem_of(int (*write)(BIO *, void *), void *obj)
{
	BIO *bio = BIO_new(BIO_s_mem());
	std::string out;
	if (bio && write(bio, obj) == 1) {
		char *data = nullptr;
		const long n = BIO_get_mem_data(bio, &data);
		// The data belongs to the BIO and must be copied before BIO_free.
		out.assign(data, (size_t)n);
	}
	BIO_free(bio);
	return out;
}

int write_cert(BIO *bio, void *obj) { return PEM_write_bio_X509(bio, (X509 *)obj); }
int write_key(BIO *bio, void *obj)
{
	return PEM_write_bio_PrivateKey(bio, (EVP_PKEY *)obj, nullptr, nullptr,
					0, nullptr, nullptr);
}

} // namespace

Cert::Cert() = default;
Cert::~Cert() { delete kp_; }
// Clearing the source leaves one owner, so the pair is deleted once.
Cert::Cert(Cert &&other) noexcept : kp_(other.kp_) { other.kp_ = nullptr; }

Cert &Cert::operator=(Cert &&other) noexcept
{
	if (this != &other) {
		delete kp_;
		kp_ = other.kp_;
		other.kp_ = nullptr;
	}
	return *this;
}

Cert Cert::authority(const std::string &cn)
{
	Cert c;
	// Valid from an hour ago, so a clock slightly behind accepts it, until a year from now.
	c.kp_ = make(cn, nullptr, true, {}, -3600, 86400L * 365);
	return c;
}

Cert Cert::server(const Cert &ca, const std::vector<std::string> &names,
		  long from_s, long until_s)
{
	Cert c;
	// An empty authority yields an empty Cert. The first name, if there is one, also becomes the
	// common name.
	if (ca.kp_)
		c.kp_ = make(names.empty() ? "server" : names[0], ca.kp_, false,
			     names, from_s, until_s);
	return c;
}

std::string Cert::cert_pem() const
{
	return kp_ ? pem_of(write_cert, kp_->cert) : "";
}

std::string Cert::key_pem() const
{
	return kp_ ? pem_of(write_key, kp_->key) : "";
}

bool Cert::write(const std::string &path, bool key) const
{
	if (!kp_)
		return false;
	std::ofstream f(path, std::ios::trunc);
	f << cert_pem();
	if (key)
		f << key_pem();
	return bool(f);
}

std::vector<Refusal> refusals(const Cert &ca)
{
	// Needed only while signing; the certificates made from it don't refer to it afterwards.
	const Cert stranger = Cert::authority("stranger CA");
	std::vector<Refusal> out;
	out.push_back({"other host", Cert::server(ca, {"other.example"})});
	out.push_back({"unknown CA", Cert::server(stranger, {"127.0.0.1"})});
	// Valid from ten days ago until one day ago, so only the dates are wrong.
	out.push_back({"expired", Cert::server(ca, {"127.0.0.1"}, -86400 * 10,
					       -86400)});
	return out;
}

} // namespace svc
