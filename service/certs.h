// Throw-away certificates for the local service: a CA made on the spot and
// server certificates it signs (P-256, OpenSSL), written as PEM files.
#pragma once

#include <string>
#include <vector>

namespace svc {

struct KeyPair;  /* a key with its certificate (OpenSSL objects) */

class Cert {
public:
	Cert();
	~Cert();
	Cert(const Cert &) = delete;
	Cert &operator=(const Cert &) = delete;
	Cert(Cert &&other) noexcept;
	Cert &operator=(Cert &&other) noexcept;

	/* A self-signed CA named cn. */
	static Cert authority(const std::string &cn);
	/* A server certificate signed by ca for the given names: entries that
	 * parse as IP addresses become IP names, the others DNS names. Valid
	 * from now + from_s to now + until_s seconds. */
	static Cert server(const Cert &ca, const std::vector<std::string> &names,
			   long from_s = -3600, long until_s = 86400 * 30);

	bool ok() const { return kp_ != nullptr; }
	std::string cert_pem() const;
	std::string key_pem() const;
	/* Writes the certificate (and with key the key after it) to path. */
	bool write(const std::string &path, bool key = false) const;

private:
	KeyPair *kp_ = nullptr;
	friend struct KeyPair;
};

/* The certificates for 127.0.0.1 that a client trusting ca must refuse,
 * one per cause: "other host" (another name), "unknown CA" (signed by
 * an authority it doesn't know), "expired". */
struct Refusal {
	const char *what;
	Cert cert;
};
std::vector<Refusal> refusals(const Cert &ca);

} // namespace svc
