// A certificate's names against a SIP host; see tlsname.h.
#include "tlsname.h"

#include <arpa/inet.h>
#include <cstring>
#include <openssl/x509v3.h>

namespace {

// Tells whether an X.509 certificate names a SIP host, prints its names for a log, and finds the
// host a request is sent to. The host loses its IPv6 brackets and is tried as an IP address first,
// which decides the kind of subjectAltName entry that can match. Common names count only for a
// host that is no address, in a certificate without a DNS entry. The entry list is decoded anew by
// each public function that needs it and freed there; no state is kept between calls.
struct ip_addr {
	unsigned char b[16];
	size_t len;
};

/* The host without the brackets of an IPv6 reference. */
struct pl unbracketed(const struct pl *host)
{
	struct pl h = *host;
	// The length test keeps a lone "[" from losing two characters. "[::1]" becomes "::1"; "[]"
	// becomes an empty host, which matches no name.
	if (h.l >= 2 && h.p[0] == '[' && h.p[h.l - 1] == ']') {
		++h.p;
		h.l -= 2;
	}
	return h;
}

bool parse_ip(const struct pl *host, struct ip_addr *ip)
{
	char text[INET6_ADDRSTRLEN];
	// inet_pton needs a terminated string, so the host is copied; one that doesn't fit the longest
	// IPv6 text can't be an address.
	if (host->l >= sizeof(text) || pl_strcpy(host, text, sizeof(text)))
		return false;
	if (inet_pton(AF_INET, text, ip->b) == 1) {
		ip->len = 4;
		return true;
	}
	if (inet_pton(AF_INET6, text, ip->b) == 1) {
		ip->len = 16;
		return true;
	}
	return false;
}

/* A DNS name as compared: one trailing dot dropped. */
struct pl dns_form(const struct pl *name)
{
	struct pl n = *name;
	if (n.l && n.p[n.l - 1] == '.')
		--n.l;
	return n;
}

/* Whether a certificate's name (no NUL in it, no wildcard) is the host. */
bool name_is_host(const char *data, size_t len, const struct pl *host)
{
	// An ASN.1 string has its own length and can hold a NUL, so the whole length is searched.
	// "*.example.org" matches nothing.
	if (!len || memchr(data, '\0', len) || memchr(data, '*', len))
		return false;
	const struct pl raw = {data, len};
	const struct pl name = dns_form(&raw);
	const struct pl want = dns_form(host);
	// A host of "." is empty after dns_form; the length test makes it match nothing, not even a
	// name of ".".
	return want.l && !pl_casecmp(&name, &want);
}

bool string_is_host(const ASN1_STRING *s, const struct pl *host)
{
	return name_is_host((const char *)ASN1_STRING_get0_data(s),
			    (size_t)ASN1_STRING_length(s), host);
}

bool uri_is_host(const ASN1_STRING *s, const struct pl *host)
{
	static const char scheme[] = "sip:";
	const size_t n = sizeof(scheme) - 1;
	const char *data = (const char *)ASN1_STRING_get0_data(s);
	const size_t len = (size_t)ASN1_STRING_length(s);
	return len > n && !strncasecmp(data, scheme, n) &&
	       name_is_host(data + n, len - n, host);
}

bool ip_is(const ASN1_OCTET_STRING *s, const struct ip_addr *ip)
{
	return (size_t)ASN1_STRING_length(s) == ip->len &&
	       !memcmp(ASN1_STRING_get0_data(s), ip->b, ip->len);
}

/* The subjectAltName entries (freed by the caller), or nullptr. */
GENERAL_NAMES *alt_names(const X509 *cert)
{
	return (GENERAL_NAMES *)X509_get_ext_d2i(cert, NID_subject_alt_name,
						 nullptr, nullptr);
}

bool has_dns_name(const GENERAL_NAMES *names)
{
	// OpenSSL counts a null list as -1, so a certificate without the extension skips this loop and
	// those in the public functions.
	for (int i = 0; i < sk_GENERAL_NAME_num(names); i++)
		if (sk_GENERAL_NAME_value(names, i)->type == GEN_DNS)
			return true;
	return false;
}

bool alt_name_matches(const GENERAL_NAME *gn, const struct pl *host,
		      const struct ip_addr *ip)
{
	if (ip)
		return gn->type == GEN_IPADD && ip_is(gn->d.iPAddress, ip);
	if (gn->type == GEN_DNS)
		return string_is_host(gn->d.dNSName, host);
	if (gn->type == GEN_URI)
		return uri_is_host(gn->d.uniformResourceIdentifier, host);
	return false;
}

/* The subject's next common name after index *i (-1: the first), or
 * nullptr. */
const ASN1_STRING *next_common_name(const X509 *cert, int *i)
{
	// The returned string belongs to the certificate and must not be freed. The index left in *i
	// is where the next search goes on.
	const X509_NAME *subject = X509_get_subject_name(cert);
	*i = X509_NAME_get_index_by_NID(subject, NID_commonName, *i);
	return *i >= 0 ? X509_NAME_ENTRY_get_data(
				 X509_NAME_get_entry(subject, *i))
		       : nullptr;
}

bool common_name_matches(const X509 *cert, const struct pl *host)
{
	int i = -1;
	while (const ASN1_STRING *cn = next_common_name(cert, &i))
		if (string_is_host(cn, host))
			return true;
	return false;
}

/* Printable ASCII as it is, every other byte as '?': a name in a log line
 * can't start a line of its own. */
int print_text(struct re_printf *pf, const char *tag, const ASN1_STRING *s)
{
	const unsigned char *data = ASN1_STRING_get0_data(s);
	const int len = ASN1_STRING_length(s);
	int err = re_hprintf(pf, "%s:", tag);
	for (int i = 0; i < len && !err; i++)
		err = re_hprintf(pf, "%c", data[i] >= 0x20 && data[i] < 0x7f
					   ? data[i] : '?');
	return err;
}

int print_ip(struct re_printf *pf, const ASN1_OCTET_STRING *s)
{
	char text[INET6_ADDRSTRLEN] = "?";
	const int len = ASN1_STRING_length(s);
	// inet_ntop reads 4 or 16 bytes by family, whatever the entry holds, so an entry of another
	// length is printed as "IP:?".
	if (len == 4 || len == 16)
		(void)inet_ntop(len == 4 ? AF_INET : AF_INET6,
				ASN1_STRING_get0_data(s), text, sizeof(text));
	return re_hprintf(pf, "IP:%s", text);
}

int print_alt_name(struct re_printf *pf, const GENERAL_NAME *gn)
{
	switch (gn->type) {
	case GEN_DNS:   return print_text(pf, "DNS", gn->d.dNSName);
	case GEN_URI:   return print_text(pf, "URI",
					  gn->d.uniformResourceIdentifier);
	case GEN_IPADD: return print_ip(pf, gn->d.iPAddress);
	default:        return re_hprintf(pf, "other");
	}
}

int print_common_name(struct re_printf *pf, const ASN1_STRING *cn)
{
	return print_text(pf, "CN", cn);
}

} // namespace

bool tlsname_match(const struct x509_st *cert, const struct pl *host_in)
{
	if (!cert || !pl_isset(host_in))
		return false;
	const struct pl host = unbracketed(host_in);
	struct ip_addr ip;
	const bool is_ip = parse_ip(&host, &ip);

	GENERAL_NAMES *names = alt_names(cert);
	bool match = false;
	for (int i = 0; !match && i < sk_GENERAL_NAME_num(names); i++)
		match = alt_name_matches(sk_GENERAL_NAME_value(names, i),
					 &host, is_ip ? &ip : nullptr);
	// Worked out before the list is freed, as has_dns_name reads it. With "DNS:a.example" and the
	// common name b.example, the host b.example is refused.
	const bool fallback = !match && !is_ip && !has_dns_name(names);
	GENERAL_NAMES_free(names);
	return match || (fallback && common_name_matches(cert, &host));
}

int tlsname_print(struct re_printf *pf, const struct x509_st *cert)
{
	if (!cert)
		return re_hprintf(pf, "none");
	GENERAL_NAMES *names = alt_names(cert);
	int err = 0;
	int printed = 0;
	// The counter is both the entry's index and the sign that a comma is due; the common names
	// below carry it on.
	for (; printed < sk_GENERAL_NAME_num(names) && !err; printed++)
		err = re_hprintf(pf, "%s%H", printed ? ", " : "",
				 print_alt_name,
				 sk_GENERAL_NAME_value(names, printed));
	// No host is known here, so common names are listed even though tlsname_match passes over them
	// for an IP address.
	const bool fallback = !has_dns_name(names);
	int cn_at = -1;
	const ASN1_STRING *cn;
	while (fallback && !err && (cn = next_common_name(cert, &cn_at)))
		err = re_hprintf(pf, "%s%H", printed++ ? ", " : "",
				 print_common_name, cn);
	GENERAL_NAMES_free(names);
	if (!err && !printed)
		err = re_hprintf(pf, "none");
	return err;
}

int tlsname_request_host(const struct sip_msg *msg, struct pl *host)
{
	if (!msg || !msg->req || !host)
		return EINVAL;
	const struct sip_hdr *route = sip_msg_hdr(msg, SIP_HDR_ROUTE);
	if (route) {
		struct sip_addr addr;
		struct pl lr;
		// A Route that can't be decoded is an error; the Request-URI doesn't stand in for it.
		if (sip_addr_decode(&addr, &route->val))
			return EBADMSG;
		// Zero means the parameter was found. Without it the route is a strict router, and the
		// Request-URI itself names the next hop.
		if (!msg_param_exists(&addr.uri.params, "lr", &lr)) {
			*host = addr.uri.host;
			return 0;
		}
	}
	*host = msg->uri.host;
	return pl_isset(host) ? 0 : EBADMSG;
}
