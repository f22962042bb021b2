// The cause a log line gives for a request of the service that failed.
#include "services/net/failcause.h"

#include "compat.h"

const char *net_failure_cause(char *buf, size_t size, int err,
			      uint16_t status, const char *fault)
{
	if (err)
		return str_error(err, buf, size);
	if (status < 200 || status > 299)
		return "refused";
	return fault ? fault : "bad_reply";
}
