// The diagnostics module's shared state: the running network tests
// (jobs) with their tags and results, the host and server checks, the name
// resolution that "diag.dns" and "diag.stun" share, and the command
// handlers of the module's table. Core thread, except where noted.
#pragma once

#include "cmd.h"
#include "compat.h"

enum {
	DIAG_TAG_MAX = 23,
	DIAG_KIND_MAX = 15,
	DIAG_HOST_MAX = 255,
	DIAG_ADDR_MAX = 8,
	DIAG_STUN_PORT = 3478,
};

/* One running network test, from its command until its result is sent.
 * Releasing it unlinks it and releases its request, STUN transaction,
 * STUN client and socket. */
struct diag_job {
	struct le le;
	char tag[DIAG_TAG_MAX + 1];
	char kind[DIAG_KIND_MAX + 1];
	uint64_t start_ms;
	char host[DIAG_HOST_MAX + 1];
	uint16_t port;
	/* Written by the resolving worker, read after its completion. */
	int res_err;
	struct sa addrv[DIAG_ADDR_MAX];
	size_t addrc;
	bool cancelled;
	bool http_busy;          /* its request is with the HTTP layer */
	struct udp_sock *us;
	struct stun *stun;
	struct stun_ctrans *ct;
	struct sa srv;
	bool rtp;
};

/* A new job of that kind with the next tag, appended to the job list,
 * and the reply {"tag"}. ENOMEM when either can't be made. */
int  diag_job_new(struct diag_job **jobp, const char *kind,
		  struct odict **reply);
/* A job's start: on error the job and the reply are released; returns
 * err. */
int  diag_job_started(struct diag_job *job, struct odict **reply, int err);
/* Milliseconds since the job's command. */
int64_t diag_job_ms(const struct diag_job *job);

/* "diag.result" with "test", "tag" and "ok"; the caller adds the rest. */
int  diag_result_alloc(struct odict **ev, const struct diag_job *job,
		       bool ok);
/* Sends the event (when given) and releases the job. */
void diag_result_send(struct diag_job *job, struct odict *ev);
/* The failure event: "error" (word, "failed" when none) and, when err is
 * not 0, "message" with the system's text for err; releases the job. */
void diag_fail(struct diag_job *job, const char *error, int err);
/* The error word of a transport failure: "timeout" or "unreachable". */
const char *diag_transport_error(int err);

/* Whether a host may be resolved: 1 to 255 characters, none of blank,
 * "/", "\", "@", CR, LF. */
bool diag_host_ok(const char *host);
/* "host" or "host:port" (port digits, 3478 when none) into host and port;
 * EINVAL for anything else. */
int  diag_stun_server_parse(const char *server, char *host, size_t hostsz,
			    uint16_t *port);
/* An even port of the RTP port range [min, max] chosen by r; 0 when the
 * range is empty (min and max 0), EADDRNOTAVAIL in *err when the range
 * holds no even port. */
uint16_t diag_rtp_port(uint32_t min, uint32_t max, uint16_t r, int *err);

/* Resolves the job's host on a worker thread (any family, datagram
 * type, up to 8 distinct addresses in resolver order); done runs on the
 * core thread with the job still referenced by the caller's reference. */
typedef void (diag_resolved_h)(struct diag_job *job);
int  diag_resolve(struct diag_job *job, diag_resolved_h *done);
/* Adds "addresses": [ip, ...] of the resolved addresses. */
int  diag_add_addresses(struct odict *ev, const struct diag_job *job);

/* The module's HTTP client, verified like every service request (none
 * outside diag_init .. diag_close). */
struct net_client *diag_net_client(void);

/* Command handlers. */
svi_cmd_h diag_cmd_dns;
svi_cmd_h diag_cmd_https;
svi_cmd_h diag_cmd_options;
svi_cmd_h diag_cmd_lines;
svi_cmd_h diag_cmd_stun;
svi_cmd_h diag_cmd_mos;

/* The lines' last registration outcomes (lines.cpp). */
void diag_lines_event(int ev, struct ua *ua, const char *txt);
void diag_lines_close(void);
