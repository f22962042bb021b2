// The checks of the network tests' arguments, and the draw of a local RTP
// port for the STUN test.
#include "diag.h"

#include <cctype>
#include <cstring>

bool diag_host_ok(const char *host)
{
	const size_t n = str_len(host);
	return n && n <= DIAG_HOST_MAX && !strpbrk(host, " /\\@\r\n");
}

int diag_stun_server_parse(const char *server, char *host, size_t hostsz,
			   uint16_t *port)
{
	if (!str_isset(server) || !host || !port)
		return EINVAL;

	const char *colon = strchr(server, ':');
	const size_t hlen = colon ? (size_t)(colon - server) : strlen(server);
	if (!hlen || hlen > DIAG_HOST_MAX || hlen >= hostsz)
		return EINVAL;

	/* Colons, then digits. */
	const char *p = colon;
	while (p && *p == ':')
		++p;
	uint32_t value = 0;
	bool digits = false;
	for (; p && *p; ++p) {
		if (!isdigit((unsigned char)*p))
			return EINVAL;
		value = value * 10 + (uint32_t)(*p - '0');
		if (value > 65535)
			return EINVAL;
		digits = true;
	}

	memcpy(host, server, hlen);
	host[hlen] = '\0';
	*port = digits ? (uint16_t)value : (uint16_t)DIAG_STUN_PORT;
	return 0;
}

uint16_t diag_rtp_port(uint32_t min, uint32_t max, uint16_t r, int *err)
{
	*err = 0;
	if (!min && !max)
		return 0;

	/* Only even ports inside [min, max]: a one-port range or an odd
	 * minimum never gives a port outside it. */
	const uint32_t first = (min + 1) & ~1u;
	const uint32_t last = (max > 65535 ? 65535 : max) & ~1u;
	if (first > last || !first) {
		*err = EADDRNOTAVAIL;
		return 0;
	}
	const uint32_t count = (last - first) / 2 + 1;
	return (uint16_t)(first + 2 * (r % count));
}
