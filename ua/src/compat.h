// The libre we build on (Debian's 1.1.0), with the small helpers of later
// libre releases that the engine and the core rely on. Every source file of
// the project includes this header instead of <re.h> directly, so that the
// gaps are filled in one place.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <re.h>

/* ---- JSON ---------------------------------------------------------------
 * libre 1.1.0's decoder accepts text that is not JSON (a bare word, a
 * trailing comma, text after the object) and reports success, and its
 * number reader wraps negative numbers. Every JSON text that enters the
 * system is validated strictly first, and numbers are read through typed,
 * range-checked readers. */

/* What one JSON text may hold. Its bytes are bounded where it comes from
 * (a service's reply, a state file, a command), but a few bytes make a
 * value and every value costs the decoder an allocation, every object or
 * array a hash table too: a 3 MB reply of a million empty objects would
 * take 750 MB and many seconds of the thread that decodes it. Real data
 * stays well below: a year of a busy office (20,000 conversations, 5,000
 * contacts, 3,000 calls) makes at most 55,000 values and 15,000 objects
 * and arrays in one reply or state file, and the core's own list of those
 * conversations 280,000 values and 60,000 objects and arrays; a book of
 * 25,000 contacts, the most a common address book holds, makes 275,000
 * values and 75,000 objects and arrays. */
enum {
	JSON_ITEMS_MAX = 65536,       /* members of one object, items of one
					 array */
	JSON_VALUES_MAX = 524288,     /* values in all, containers included */
	JSON_CONTAINERS_MAX = 131072, /* objects and arrays in all */
};

/* What one of the program's own state files may hold: more than one text
 * of a stranger, since a file gathers what many replies and edits brought
 * (the contacts of many pages, with the changes that wait for the
 * service: 50,000 contacts as a service sends them make 600,000 values and
 * 150,000 objects and arrays; 20,000 imported while the service is out of
 * reach, with their changes, 800,000 and 220,000). The store reads a state
 * file within these bounds and writes none that they would refuse, so a
 * file the program wrote always reads back; a client keeps no more than
 * its file may hold. */
enum {
	JSON_STATE_ITEMS_MAX = 262144,
	JSON_STATE_VALUES_MAX = 2097152,
	JSON_STATE_CONTAINERS_MAX = 524288,
};

/* The bounds of one JSON text. */
struct json_bounds {
	size_t items;        /* in one object or array */
	size_t values;       /* in all, containers included */
	size_t containers;   /* objects and arrays in all */
};
extern const struct json_bounds json_text_bounds;   /* the JSON_*_MAX */
extern const struct json_bounds json_state_bounds;  /* JSON_STATE_*_MAX */

/* What one text holds, counted as the bounds are. */
struct json_tally {
	size_t values;
	size_t containers;
	size_t items;        /* the most in one object or array */
};

/* What json_judge finds in a text. */
enum json_verdict {
	JSON_VALID = 0,
	JSON_MALFORMED,          /* not one JSON value, or nested too deep */
	JSON_TOO_MANY_ITEMS,     /* an object or array past its bound */
	JSON_TOO_MANY_VALUES,    /* past the values' bound */
	JSON_TOO_MANY_CONTAINERS /* past the containers' bound */
};

/* Whether str[0..len) is one JSON value (RFC 8259) whose containers nest
 * at most maxdepth deep and that holds no more than the bounds of a
 * stranger's text (json_text_bounds). Also malformed, since they cannot
 * be held as read: a number out of range (an integer beyond 64 bits, a
 * double that overflows, such as 1e309) and a string with \u0000. Reads
 * the text once, stopping at the first fault: a text past a bound costs
 * no more than its bytes. */
enum json_verdict json_judge(const char *str, size_t len, unsigned maxdepth);
/* The same within bounds (null: json_text_bounds); with tally, what the
 * text holds (as far as it was read when it was refused). */
enum json_verdict json_judge_within(const char *str, size_t len,
				    unsigned maxdepth,
				    const struct json_bounds *bounds,
				    struct json_tally *tally);

/* The same judging done piece by piece, so that a large text is judged
 * across turns of a loop: the text stays the caller's, unchanged, until
 * the judging is done. */
enum { JSON_JUDGE_DEPTH_MAX = 64 };
struct json_judging {
	const char *p, *end;
	unsigned maxdepth;
	struct json_bounds bounds;
	struct json_tally tally;
	int want;                            /* what comes next */
	unsigned depth;
	bool object[JSON_JUDGE_DEPTH_MAX];   /* of each open container */
	size_t items[JSON_JUDGE_DEPTH_MAX];
	bool done;
	enum json_verdict verdict;           /* once done */
};
void json_judging_init(struct json_judging *j, const char *str, size_t len,
		       unsigned maxdepth, const struct json_bounds *bounds);
/* Reads on, at least budget bytes (0: to the end) and then to the end of
 * a token; true once the verdict is in j->verdict. */
bool json_judging_step(struct json_judging *j, size_t budget);

/* 0 when json_judge finds str[0..len) valid, EBADMSG otherwise. */
int json_validate(const char *str, size_t len, unsigned maxdepth);

/* Strict decode of a JSON object: EBADMSG for anything that is not one
 * JSON object (nested at most maxdepth deep, within the bounds above),
 * else libre's decode. */
int json_decode_strict(struct odict **op, uint32_t hash_size,
		       const char *str, size_t len, unsigned maxdepth);
/* The same within bounds (a state file's, json_state_bounds). */
int json_decode_within(struct odict **op, uint32_t hash_size,
		       const char *str, size_t len, unsigned maxdepth,
		       const struct json_bounds *bounds);

/* The JSON text of an object for events and state files: every string
 * (keys too) is valid UTF-8 afterwards, a byte that starts no well-formed
 * sequence being replaced by U+FFFD; control characters are escaped; a
 * double is printed so that it reads back equal and as a double. EINVAL
 * for a double that is not finite: "inf" and "nan" are never written. */
int json_encode_strict(struct re_printf *pf, const struct odict *o);
/* The same for an odict that holds an array's elements (an odict carries
 * no mark of being an array: only its entry in a parent does). */
int json_encode_strict_array(struct re_printf *pf, const struct odict *o);
/* The same into a new string (mem_deref'd by the caller). */
int json_print_strict(char **out, const struct odict *o);
/* One JSON string as the writer above prints strings, for "%H" with a
 * const char * (null prints ""): JSON text written without a tree. */
int json_encode_str(struct re_printf *pf, void *str);

/* Typed readers: true only when the member exists with a fitting JSON type
 * and value. Integers accept an integral double; doubles accept integers. */
bool odict_get_i64(const struct odict *o, const char *key, int64_t *out);
bool odict_get_u32(const struct odict *o, const char *key, uint32_t *out);
bool odict_get_dbl(const struct odict *o, const char *key, double *out);
bool odict_get_bool(const struct odict *o, const char *key, bool *out);
const char *odict_get_str(const struct odict *o, const char *key);
const struct odict *odict_get_obj(const struct odict *o, const char *key);
const struct odict *odict_get_arr(const struct odict *o, const char *key);

/* Typed writers. libre's encoder prints a non-finite double as "nan",
 * which is not JSON: odict_add_dbl refuses it with EINVAL. */
int odict_add_str(struct odict *o, const char *key, const char *val);
int odict_add_int(struct odict *o, const char *key, int64_t val);
int odict_add_dbl(struct odict *o, const char *key, double val);
int odict_add_bool(struct odict *o, const char *key, bool val);
int odict_add_null(struct odict *o, const char *key);
int odict_add_obj(struct odict *o, const char *key, const struct odict *val);
int odict_add_arr(struct odict *o, const char *key, const struct odict *val);

/* Entry accessors of later libre releases. */
static inline enum odict_type odict_entry_type(const struct odict_entry *e)
{ return e->type; }
static inline const char *odict_entry_key(const struct odict_entry *e)
{ return e->key; }
static inline const char *odict_entry_str(const struct odict_entry *e)
{ return e->type == ODICT_STRING ? e->u.str : nullptr; }
static inline struct odict *odict_entry_container(const struct odict_entry *e)
{
	return (e->type == ODICT_OBJECT || e->type == ODICT_ARRAY)
		? e->u.odict : nullptr;
}
static inline const struct odict_entry *odict_entry_of(const struct le *le)
{ return le ? (const struct odict_entry *)le->data : nullptr; }

/* ---- clocks -------------------------------------------------------------
 * libre 1.1.0's timer clock (tmr_jiffies) follows the wall clock and jumps
 * with it. The engine's own timer object (compat_tmr.cpp) takes the place
 * of libre's in the link: every timer, libre's own included, and
 * tmr_jiffies run on the monotonic clock, which mono_ms reads. */
uint64_t mono_ms(void);
uint64_t mono_us(void);

/* ---- worker threads ------------------------------------------------------
 * Blocking work runs on a small pool of worker threads; its completion
 * handler runs on the thread that called re_thread_async_init (the core
 * thread), through a message queue of that thread's main loop. */
typedef int (re_async_work_h)(void *arg);
typedef void (re_async_h)(int err, void *arg);

int  re_thread_async_init(uint16_t workers);
void re_thread_async_close(void);
int  re_thread_async(re_async_work_h *work, re_async_h *cb, void *arg);

/* ---- configuration text -------------------------------------------------
 * libre 1.1.0's configuration reader has getters for texts, unsigned
 * numbers and booleans only; the configuration record also holds a
 * floating-point value (the video frame rate). */
int conf_get_float(const struct conf *conf, const char *name, double *num);

/* ---- audio frames ---------------------------------------------------------
 * Sample formats as the audio path numbers them. librem 0.6 has an enum of
 * its own with other values for float and 24-bit: convert with
 * sampfmt_to_rem before every librem call. */
enum sample_fmt {
	SAMPFMT_S16LE = 0,
	SAMPFMT_S32LE = 1,
	SAMPFMT_PCMA = 2,
	SAMPFMT_PCMU = 3,
	SAMPFMT_FLOAT = 4,
	SAMPFMT_S24_3LE = 5,
	SAMPFMT_RAW = 6,
};

size_t      sampfmt_size(enum sample_fmt fmt);  /* bytes; 0 for raw */
const char *sampfmt_name(enum sample_fmt fmt);
int         sampfmt_to_rem(enum sample_fmt fmt); /* librem's value, -1 none */

/* One block of audio with its metadata. */
struct auframe {
	enum sample_fmt fmt;
	void *sampv;
	size_t sampc;          /* samples, all channels */
	uint64_t timestamp;    /* µs */
	uint32_t srate;
	uint8_t ch;
	double level;          /* dBov, when measured */
	uint64_t id;
};

void     auframe_init(struct auframe *af, enum sample_fmt fmt, void *sampv,
		      size_t sampc, uint32_t srate, uint8_t ch);
size_t   auframe_size(const struct auframe *af);  /* bytes */
void     auframe_mute(struct auframe *af);
uint64_t auframe_bytes_to_timestamp(const struct auframe *af, size_t n);
/* Samples (all channels) in ptime ms of audio. */
uint32_t au_calc_nsamp(uint32_t srate, uint8_t channels, uint16_t ptime);

/* ---- text -----------------------------------------------------------------
 * libre 1.1.0's pl_strcpy writes nothing when the pl is unset (it answers
 * EINVAL and leaves the buffer as it was: on the stack, whatever lay
 * there), and an empty user part, display name or reason phrase comes as
 * such a pl. Every copy of a pl into a buffer goes through this instead:
 * buf (size at least 1) always holds a terminated string afterwards, empty
 * for an unset, empty or null pl, else the pl's text cut after size - 1
 * bytes. true when the whole text fitted; false when it was cut, or when
 * there is no buffer to write. */
bool pl_copy_text(const struct pl *pl, char *buf, size_t size);

/* ---- files (state store, log files) --------------------------------------
 * The error of the last failed system call, or EIO when the system left
 * none, so that a failure is never reported as success. */
int fs_errno(void);

/* ---- media path -------------------------------------------------------------
 * The clock of the audio path (jitter buffer arrivals, send deadlines, the
 * player's pull, the RTP timeout and the metrics): monotonic milliseconds.
 * A test may install a clock of its own; NULL restores the monotonic one. */
typedef uint64_t (media_clock_h)(void);

void     media_clock_set(media_clock_h *clockh);
uint64_t media_ms(void);

/* RTP header extensions with the one-byte header of RFC 8285, which libre
 * 1.1.0 does not decode. */
enum {
	RTPEXT_TYPE_MAGIC = 0xbede,
	RTPEXT_ELEM_MAX = 16,
};

struct rtpext {
	uint8_t id;                     /* 1..14 */
	uint8_t len;                    /* data bytes, 1..16 */
	uint8_t data[RTPEXT_ELEM_MAX];
};

/* Decodes the element at the buffer's position and moves past it; padding
 * bytes before it are skipped. ENOENT when only padding is left, EBADMSG
 * for the reserved id 15 or an element that runs past the buffer. */
int rtpext_decode(struct rtpext *ext, struct mbuf *mb);

/* A libre allocation that holds a C++ object (one with a mutex, an atomic
 * or a thread among its members): zeroed, then constructed in place. The
 * destructor handler ends with mem_destruct(obj). */
#include <new>

template <typename T> T *mem_new(mem_destroy_h *dh)
{
	void *p = mem_zalloc(sizeof(T), dh);
	return p ? new (p) T{} : nullptr;
}

template <typename T> void mem_destruct(T *obj)
{
	obj->~T();
}

/* ---- SIP user agent -------------------------------------------------------
 * The source address that the routing table picks toward dst (address
 * only, port 0), found by connecting a UDP socket; no packet is sent. */
int net_dst_source_addr_get(const struct sa *dst, struct sa *ip);

/* ---- descriptors -----------------------------------------------------------
 * libre 1.1.0's loop watches descriptors below 1024 only. fd_setsize
 * changes that only before the loop's first fd_listen (later it answers 0
 * and changes nothing), and it has no "the process's limit" (-1 fails and
 * leaves the loop unable to watch anything). The loop's tables cost about
 * 36 bytes per descriptor, hence the cap. */
enum { FD_LOOP_MAX = 65536 };

/* Sets this thread's loop to watch every descriptor that the process may
 * open: its soft RLIMIT_NOFILE, at most FD_LOOP_MAX. Call right after
 * libre_init, before anything listens. 0, or the error (the loop then
 * keeps libre's 1024). */
int fd_setsize_nofile(void);
/* The highest descriptor number + 1 that this thread's loop watches. */
int fd_loop_limit(void);

/* ---- signals ------------------------------------------------------------------
 * libre_init sets a SIGPIPE handler that resets itself after its first
 * signal, so that a second write to a closed pipe or socket ends the
 * process. Writes to closed pipes and sockets fail with EPIPE instead once
 * this is called (after libre_init): for the whole process. */
void sigpipe_ignore(void);

/* ---- secrets ---------------------------------------------------------------
 * libre 1.1.0 has no wipe for key material (mem_secclean of later
 * releases): OpenSSL's cleanse, which the compiler cannot drop as a dead
 * store. */
void mem_secclean(void *data, size_t size);

/* ---- DTLS certificates -------------------------------------------------------
 * libre 1.1.0 makes RSA certificates only and always checks a peer's
 * certificate against a CA. DTLS-SRTP authenticates the peer by the SDP
 * fingerprint instead: a self-signed elliptic-curve certificate on the
 * named curve (OpenSSL's names: "prime256v1", ...; ENOTSUP for others),
 * and a peer certificate that must be present but needs no CA. */
int tls_set_selfsigned_ec(struct tls *tls, const char *cn, const char *curve);
int tls_set_verify_client_trust_all(struct tls *tls);

/* ---- calls --------------------------------------------------------------
 * libre 1.1.0's dialogs have no getters for their tags. Every message of a
 * dialog carries both: in a response to one of our requests our tag is in
 * From, in a request from the peer it is in To. */
void sip_msg_dialog_tags(const struct sip_msg *msg, struct pl *ltag,
			 struct pl *rtag);

/* ---- SIP digest client -------------------------------------------------------
 * libre 1.1.0's digest client answers MD5 challenges from a plain password
 * only. The engine's own (sipauth.cpp: MD5 and SHA-256 of RFC 7616, their
 * "-sess" forms, secrets given as a password or as a precomputed hash, see
 * sipauth.h) keeps its state in libre's struct sip_auth, which libre leaves
 * opaque. libre's stack also makes and uses that state through its own
 * names: its request sending (the Authorization lines of sip_requestf and
 * sip_drequestf), its sessions and its subscriptions (each answers its
 * challenges with a client it made). Those calls of libre's sip_auth_alloc,
 * sip_auth_authenticate, sip_auth_encode and sip_auth_reset are wrapped at
 * link time into the functions below (ua/CMakeLists.txt), which reaches
 * libre's callers because libre is linked statically. Core thread. */

/* A new client into *authp (the caller mem_derefs it). authh gives the
 * user name and secret of a realm; without it every challenge fails with
 * EAUTH. With ref the client holds a reference to arg. */
int  sipauth_alloc(struct sip_auth **authp, sip_auth_h *authh, void *arg,
		   bool ref);
/* Takes the challenges of a 401 or 407. 0 when every challenging realm
 * can be answered; EAUTH when a realm has no credentials, or challenges
 * again without "stale" (its credentials were refused); ENOTSUP (with a
 * warning that says why) when no challenge of a realm fits its secret;
 * EBADMSG for a challenge that does not read. */
int  sipauth_authenticate(struct sip_auth *auth, const struct sip_msg *msg);
/* Appends to mb one Authorization or Proxy-Authorization line per
 * challenged realm, for a request of method met to uri. */
int  sipauth_encode(struct mbuf *mb, struct sip_auth *auth, const char *met,
		    const char *uri);
/* Forgets every realm: its credentials and its challenge. */
void sipauth_reset(struct sip_auth *auth);

/* ---- SIP over TLS: the server's name ---------------------------------------
 * libre 1.1.0's SIP transport connects by address and never tells TLS the
 * host a connection is for: a server's chain is verified, its names are
 * not. Once siptls_check_names names the SIP TLS context, every request
 * that the stack sends on a TLS connection it opened is held against the
 * server's certificate first (tlsname_match with the host the request is
 * routed to, tlsname_request_host): a request for a host that the
 * certificate does not name fails with SIPTLS_ENAME before any byte of it
 * is sent, and the connection is closed. The hook is libre's
 * tls_start_tcp, wrapped at link time (ua/CMakeLists.txt). Core thread. */
enum { SIPTLS_ENAME = EKEYREJECTED };

/* Checks the connections on tls from now on; nullptr: none. */
void siptls_check_names(const struct tls *tls);

/* A SIP request's error as the user reads it: for SIPTLS_ENAME the last
 * refusal ("TLS: the server's certificate is not for <host>"; a refused
 * request's handlers run within its refusal, so it is theirs), for any
 * other error the system's text ("%m"). */
int siptls_print_error(struct re_printf *pf, const int *err);
