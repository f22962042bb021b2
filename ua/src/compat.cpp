// Helpers that libre 1.1.0 lacks; see compat.h.
#include "compat.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

/* ---- strict JSON validation --------------------------------------------- */

const struct json_bounds json_text_bounds = {
	JSON_ITEMS_MAX, JSON_VALUES_MAX, JSON_CONTAINERS_MAX,
};
// A second set of limits for the functions that take bounds; json_judging_init falls back to
// json_text_bounds when it is given none.
const struct json_bounds json_state_bounds = {
	JSON_STATE_ITEMS_MAX, JSON_STATE_VALUES_MAX, JSON_STATE_CONTAINERS_MAX,
};

namespace {

/* The judge's position in a text: what it expects next. */
enum json_want {
	WANT_VALUE,          /* a value (after a key, or after a comma in an
				array) */
	WANT_VALUE_OR_CLOSE, /* the first item of an array, or its end */
	// A closing brace is not accepted in this state, so {"a":1,} is malformed, while {} ends in
	// WANT_KEY_OR_CLOSE.
	WANT_KEY,            /* a member (after a comma in an object) */
	WANT_KEY_OR_CLOSE,   /* the first member of an object, or its end */
	WANT_NEXT,           /* a comma, the end of the container, or (at
				the top) the end of the text */
};

/* The judging stops with verdict. */
bool stop(struct json_judging *j, enum json_verdict verdict)
{
	j->verdict = verdict;
	j->done = true;
	// The result is constantly true so that a failing step can return !stop(...), and take_next
	// can return it directly at the end of the text; json_judging_step then ends on done.
	return true;
}

/* Counts one more against a bound; false (the judging stops) past it. */
bool within(struct json_judging *j, size_t &count, size_t max,
	    enum json_verdict verdict)
{
	// The count rises before the test: with a bound of 3 the fourth one leaves the count at 4 and
	// stops the judging.
	if (++count <= max)
		return true;
	(void)stop(j, verdict);
	return false;
}

void skip_ws(struct json_judging *j)
{
	while (j->p < j->end && (*j->p == ' ' || *j->p == '\t' ||
				 *j->p == '\n' || *j->p == '\r'))
		++j->p;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex(char c)
{
	return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length is compared first because the text is bounded by end and need not be terminated.
// "truex" passes here; take_next then rejects the x.
bool scan_literal(struct json_judging *j, const char *word)
{
	size_t n = strlen(word);
	if ((size_t)(j->end - j->p) < n || memcmp(j->p, word, n) != 0)
		return false;
	j->p += n;
	return true;
}

/* One UTF-8 sequence starting at j->p (well-formed, no surrogates, no
 * overlong forms). */
bool scan_utf8(struct json_judging *j)
{
	const unsigned char c = (unsigned char)*j->p;
	size_t n;
	unsigned cp;

	// The lead byte gives n, the number of continuation bytes, and the top bits of the code point.
	// A stray continuation byte such as 0x82 matches no pattern and fails.
	if (c < 0x80) { ++j->p; return true; }
	else if ((c & 0xe0) == 0xc0) { n = 1; cp = c & 0x1f; }
	else if ((c & 0xf0) == 0xe0) { n = 2; cp = c & 0x0f; }
	else if ((c & 0xf8) == 0xf0) { n = 3; cp = c & 0x07; }
	else return false;

	// The lead byte and n more must remain, so a sequence cut off by the end of the text fails
	// before it is read.
	if ((size_t)(j->end - j->p) <= n)
		return false;
	for (size_t i = 1; i <= n; i++) {
		const unsigned char cc = (unsigned char)j->p[i];
		if ((cc & 0xc0) != 0x80)
			return false;
		cp = (cp << 6) | (cc & 0x3f);
	}
	// Indexed by n, the smallest code point that needs that many continuation bytes. E2 82 AC
	// gives 0x20AC, which is above 0x800 and passes; C0 80 gives 0, which is below 0x80 and fails
	// as overlong.
	static const unsigned min_cp[4] = {0, 0x80, 0x800, 0x10000};
	if (cp < min_cp[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
		return false;
	j->p += n + 1;
	return true;
}

// Expects j->p on the opening quote and leaves it just past the closing one. It serves both keys
// and string values, and decodes nothing.
bool scan_string(struct json_judging *j)
{
	++j->p; /* opening quote */
	while (j->p < j->end) {
		const char c = *j->p;
		if (c == '"') { ++j->p; return true; }
		// Raw control characters must be escaped in JSON, so a literal newline inside a string
		// fails.
		if ((unsigned char)c < 0x20)
			return false;
		if (c == '\\') {
			++j->p;
			if (j->p >= j->end)
				return false;
			switch (*j->p) {
			case '"': case '\\': case '/': case 'b': case 'f':
			case 'n': case 'r': case 't':
				++j->p;
				break;
			case 'u':
				// j->p stands on the u, so five bytes are needed: the u and its four hex digits.
				if (j->end - j->p < 5)
					return false;
				for (int i = 1; i <= 4; i++)
					if (!is_hex(j->p[i]))
						return false;
				/* A NUL would cut the string short. */
				if (!memcmp(j->p + 1, "0000", 4))
					return false;
				j->p += 5;
				break;
			default:
				return false;
			}
			continue;
		}
		if (!scan_utf8(j))
			return false;
	}
	// The text ended before a closing quote.
	return false;
}

/* Whether the number text [p, end) can be held as read: an integer within
 * 64 bits, any other number finite as a double. */
bool number_in_range(const char *p, const char *end, bool integer)
{
	/* Most numbers are short: eighteen digits never leave 64 bits, and
	 * a fraction without exponent of a few hundred digits is finite. */
	const size_t digits = (size_t)(end - p) - (*p == '-');
	// The digits count takes in the point as well, which only makes the test stricter. Eighteen
	// nines stay below 2^63 (about 9.22e18), so only longer integers, exponents and very long
	// fractions need the conversion below.
	if ((integer && digits <= 18) || (!integer && !memchr(p, 'e', end - p) &&
					   !memchr(p, 'E', end - p) &&
					   digits < 300))
		return true;
	// strtoll and strtod need a terminated string, which the judged text may not be. Up to 63
	// characters fit here; longer numbers go to the heap.
	char buf[64];
	std::string big;
	const size_t n = (size_t)(end - p);
	const char *text = buf;
	if (n < sizeof(buf)) {
		memcpy(buf, p, n);
		buf[n] = '\0';
	}
	else {
		big.assign(p, n);
		text = big.c_str();
	}
	// strtoll reports overflow only through errno and does not reset it on success, so an older
	// ERANGE would otherwise reject a good number. 9223372036854775808 is one too large and fails
	// here.
	errno = 0;
	if (integer) {
		(void)strtoll(text, nullptr, 10);
		return errno != ERANGE;
	}
	// 1e400 becomes infinity and is refused; 1e-400 underflows to a tiny value or zero, is finite
	// and passes.
	return std::isfinite(strtod(text, nullptr));
}

// Follows the JSON grammar by hand because strtod alone would also take forms such as "+1", ".5"
// or "inf". It stops at the first character that cannot continue the number and leaves that to
// take_next.
bool scan_number(struct json_judging *j)
{
	const char *start = j->p;
	if (j->p < j->end && *j->p == '-')
		++j->p;
	if (j->p >= j->end)
		return false;
	// A leading zero stands alone: in "01" the scan ends after the 0, and take_next then finds a 1
	// where a comma or an end belongs.
	if (*j->p == '0') {
		++j->p;
	}
	else if (is_digit(*j->p)) {
		while (j->p < j->end && is_digit(*j->p))
			++j->p;
	}
	else {
		return false;
	}
	if (j->p < j->end && *j->p == '.') {
		++j->p;
		if (j->p >= j->end || !is_digit(*j->p))
			return false;
		while (j->p < j->end && is_digit(*j->p))
			++j->p;
	}
	if (j->p < j->end && (*j->p == 'e' || *j->p == 'E')) {
		++j->p;
		if (j->p < j->end && (*j->p == '+' || *j->p == '-'))
			++j->p;
		if (j->p >= j->end || !is_digit(*j->p))
			return false;
		while (j->p < j->end && is_digit(*j->p))
			++j->p;
	}
	// A number with neither point nor exponent counts as an integer, so 1e3 is checked as a double
	// although its value is whole.
	return number_in_range(start, j->p,
			       !memchr(start, '.', j->p - start) &&
			       !memchr(start, 'e', j->p - start) &&
			       !memchr(start, 'E', j->p - start));
}

/* Counts an item of the innermost container against the bound. */
bool count_item(struct json_judging *j)
{
	// Needs an open container, since depth - 1 is the index of the innermost one; judge_token and
	// take_key call this only with depth above zero.
	size_t &items = j->items[j->depth - 1];
	if (!within(j, items, j->bounds.items, JSON_TOO_MANY_ITEMS))
		return false;
	// The tally keeps the largest count reached in a single container, not the sum over
	// containers.
	if (items > j->tally.items)
		j->tally.items = items;
	return true;
}

/* One value, or the start of a container: false when the judging stopped
 * (its verdict set). */
bool take_value(struct json_judging *j)
{
	if (j->p >= j->end)
		return !stop(j, JSON_MALFORMED);
	// Containers count as values too, while keys do not: {"a":[1,2]} makes four values and two
	// containers.
	if (!within(j, j->tally.values, j->bounds.values,
		    JSON_TOO_MANY_VALUES))
		return false;
	const char c = *j->p;
	if (c == '{' || c == '[') {
		// With maxdepth 1, {} passes and {"a":{}} is malformed. The second test holds whatever
		// maxdepth the caller asks for, and keeps depth within the fixed limit before it indexes
		// object and items.
		if (j->depth + 1 > j->maxdepth ||
		    j->depth >= JSON_JUDGE_DEPTH_MAX)
			return !stop(j, JSON_MALFORMED);
		if (!within(j, j->tally.containers, j->bounds.containers,
			    JSON_TOO_MANY_CONTAINERS))
			return false;
		j->object[j->depth] = c == '{';
		j->items[j->depth] = 0;
		// Opening a container is a complete step: its contents are judged by later steps from this
		// stack, not by recursion, which is what lets the judging pause between tokens.
		j->depth++;
		j->want = c == '{' ? WANT_KEY_OR_CLOSE : WANT_VALUE_OR_CLOSE;
		++j->p;
		return true;
	}
	bool ok;
	switch (c) {
	case '"': ok = scan_string(j); break;
	case 't': ok = scan_literal(j, "true"); break;
	case 'f': ok = scan_literal(j, "false"); break;
	case 'n': ok = scan_literal(j, "null"); break;
	// Anything else must be a number, so a stray character, such as the ] in [1,], fails in
	// scan_number.
	default:  ok = scan_number(j); break;
	}
	j->want = WANT_NEXT;
	return ok || !stop(j, JSON_MALFORMED);
}

/* A member's key and its colon. */
bool take_key(struct json_judging *j)
{
	// The member is counted before its key is read, so at the bound the verdict is
	// JSON_TOO_MANY_ITEMS even if the key is malformed.
	if (!count_item(j))
		return false;
	if (j->p >= j->end || *j->p != '"' || !scan_string(j))
		return !stop(j, JSON_MALFORMED);
	skip_ws(j);
	if (j->p >= j->end || *j->p != ':')
		return !stop(j, JSON_MALFORMED);
	++j->p;
	j->want = WANT_VALUE;
	return true;
}

/* A comma, or the end of a container or of the text. */
bool take_next(struct json_judging *j)
{
	// Outside any container the only thing that may follow the value is the end of the text. This
	// is the one place that yields JSON_VALID, so a text cut short cannot get it.
	if (!j->depth)
		return stop(j, j->p == j->end ? JSON_VALID : JSON_MALFORMED);
	if (j->p >= j->end)
		return !stop(j, JSON_MALFORMED);
	const bool object = j->object[j->depth - 1];
	if (*j->p == ',') {
		++j->p;
		j->want = object ? WANT_KEY : WANT_VALUE;
		return true;
	}
	if (*j->p != (object ? '}' : ']'))
		return !stop(j, JSON_MALFORMED);
	++j->p;
	j->depth--;
	// The closed container was itself a value of its parent, so a comma or the parent's end comes
	// next.
	j->want = WANT_NEXT;
	return true;
}

/* One step of the judging: a token and what it opens or closes. */
bool judge_token(struct json_judging *j)
{
	skip_ws(j);
	switch (j->want) {
	case WANT_VALUE_OR_CLOSE:
		if (j->p < j->end && *j->p == ']') {
			++j->p;
			j->depth--;
			j->want = WANT_NEXT;
			return true;
		}
		return count_item(j) && take_value(j);
	case WANT_VALUE:
		// Array items are counted here. A member's value was already counted with its key by
		// take_key, and the value at the top belongs to no container.
		if (j->depth && !j->object[j->depth - 1] && !count_item(j))
			return false;
		return take_value(j);
	case WANT_KEY_OR_CLOSE:
		if (j->p < j->end && *j->p == '}') {
			++j->p;
			j->depth--;
			j->want = WANT_NEXT;
			return true;
		}
		return take_key(j);
	case WANT_KEY:
		return take_key(j);
	case WANT_NEXT:
	default:
		return take_next(j);
	}
}

} // namespace

// Keeps pointers into str, not a copy, so the text must stay unchanged until the judging is done.
// A null str is finished at once as malformed.
void json_judging_init(struct json_judging *j, const char *str, size_t len,
		       unsigned maxdepth, const struct json_bounds *bounds)
{
	*j = {};
	j->p = str;
	j->end = str ? str + len : str;
	j->maxdepth = maxdepth;
	j->bounds = bounds ? *bounds : json_text_bounds;
	j->want = WANT_VALUE;
	if (!str)
		(void)stop(j, JSON_MALFORMED);
}

// Judges tokens until the verdict is set or about budget bytes are consumed, and returns whether
// it is done. As long as it returns false, call it again to go on where it stopped; a budget of 0
// runs to the end.
bool json_judging_step(struct json_judging *j, size_t budget)
{
	const char *from = j->p;
	while (!j->done) {
		if (!judge_token(j))
			break;
		// The budget is tested between tokens, so one long string can overrun it, and each call
		// handles at least one token.
		if (budget && (size_t)(j->p - from) >= budget)
			break;
	}
	return j->done;
}

enum json_verdict json_judge_within(const char *str, size_t len,
				    unsigned maxdepth,
				    const struct json_bounds *bounds,
				    struct json_tally *tally)
{
	struct json_judging j;
	json_judging_init(&j, str, len, maxdepth, bounds);
	(void)json_judging_step(&j, 0);
	// The tally is filled in for rejected texts too; it then covers only what was read before the
	// stop.
	if (tally)
		*tally = j.tally;
	return j.verdict;
}

enum json_verdict json_judge(const char *str, size_t len, unsigned maxdepth)
{
	return json_judge_within(str, len, maxdepth, &json_text_bounds,
				 nullptr);
}

int json_validate(const char *str, size_t len, unsigned maxdepth)
{
	return json_judge(str, len, maxdepth) == JSON_VALID ? 0 : EBADMSG;
}

int json_decode_strict(struct odict **op, uint32_t hash_size,
		       const char *str, size_t len, unsigned maxdepth)
{
	return json_decode_within(op, hash_size, str, len, maxdepth,
				  &json_text_bounds);
}

// Judges the whole text before libre parses it, so json_decode_odict sees only text within the
// grammar and the bounds. A broken bound and bad syntax both come back as EBADMSG.
int json_decode_within(struct odict **op, uint32_t hash_size,
		       const char *str, size_t len, unsigned maxdepth,
		       const struct json_bounds *bounds)
{
	if (!op || !str)
		return EINVAL;

	const char *p = str, *end = str + len;
	// The judge accepts any value at the top, but this function accepts only an object, so [1] and
	// 5 are refused here.
	while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
		++p;
	if (p >= end || *p != '{')
		return EBADMSG;

	if (json_judge_within(str, len, maxdepth, bounds, nullptr) !=
	    JSON_VALID)
		return EBADMSG;

	/* libre counts one level deeper than the validator. */
	return json_decode_odict(op, hash_size, str, len, maxdepth + 1);
}

/* ---- typed odict readers and writers ------------------------------------ */

bool odict_get_i64(const struct odict *o, const char *key, int64_t *out)
{
	const struct odict_entry *e = o && key ? odict_lookup(o, key) : nullptr;
	if (!e || !out)
		return false;
	if (e->type == ODICT_INT) {
		*out = e->u.integer;
		return true;
	}
	// A whole double counts as an integer: 3.0 reads as 3, 3.5 fails. The limits are -2^63, which
	// fits, and 2^63, which does not, hence >= and <; converting a value outside them would be
	// undefined.
	if (e->type == ODICT_DOUBLE && std::isfinite(e->u.dbl) &&
	    std::trunc(e->u.dbl) == e->u.dbl &&
	    e->u.dbl >= -9.2233720368547758e18 && e->u.dbl < 9.2233720368547758e18) {
		*out = (int64_t)e->u.dbl;
		return true;
	}
	return false;
}

bool odict_get_u32(const struct odict *o, const char *key, uint32_t *out)
{
	int64_t v;
	// Because it builds on odict_get_i64, 7.0 is accepted here too. On failure *out keeps its old
	// value, so a caller can set a default first.
	if (!out || !odict_get_i64(o, key, &v) || v < 0 || v > UINT32_MAX)
		return false;
	*out = (uint32_t)v;
	return true;
}

bool odict_get_dbl(const struct odict *o, const char *key, double *out)
{
	const struct odict_entry *e = o && key ? odict_lookup(o, key) : nullptr;
	if (!e || !out)
		return false;
	// Integers beyond 2^53 may be rounded by this conversion.
	if (e->type == ODICT_INT) { *out = (double)e->u.integer; return true; }
	if (e->type == ODICT_DOUBLE && std::isfinite(e->u.dbl)) {
		*out = e->u.dbl;
		return true;
	}
	return false;
}

bool odict_get_bool(const struct odict *o, const char *key, bool *out)
{
	const struct odict_entry *e = o && key ? odict_lookup(o, key) : nullptr;
	if (!e || !out || e->type != ODICT_BOOL)
		return false;
	*out = e->u.boolean;
	return true;
}

const char *odict_get_str(const struct odict *o, const char *key)
{
	const struct odict_entry *e = o && key ? odict_lookup(o, key) : nullptr;
	return e && e->type == ODICT_STRING ? e->u.str : nullptr;
}

const struct odict *odict_get_obj(const struct odict *o, const char *key)
{
	const struct odict_entry *e = o && key ? odict_lookup(o, key) : nullptr;
	return e && e->type == ODICT_OBJECT ? e->u.odict : nullptr;
}

const struct odict *odict_get_arr(const struct odict *o, const char *key)
{
	const struct odict_entry *e = o && key ? odict_lookup(o, key) : nullptr;
	return e && e->type == ODICT_ARRAY ? e->u.odict : nullptr;
}

int odict_add_str(struct odict *o, const char *key, const char *val)
{
	return odict_entry_add(o, key, ODICT_STRING, val ? val : "");
}

int odict_add_int(struct odict *o, const char *key, int64_t val)
{
	return odict_entry_add(o, key, ODICT_INT, val);
}

int odict_add_dbl(struct odict *o, const char *key, double val)
{
	// JSON has no form for infinity or NaN.
	if (!std::isfinite(val))
		return EINVAL;
	return odict_entry_add(o, key, ODICT_DOUBLE, val);
}

int odict_add_bool(struct odict *o, const char *key, bool val)
{
	// odict_entry_add takes variadic arguments, where a bool is passed as an int; the cast spells
	// that out.
	return odict_entry_add(o, key, ODICT_BOOL, (int)val);
}

int odict_add_null(struct odict *o, const char *key)
{
	return odict_entry_add(o, key, ODICT_NULL);
}

int odict_add_obj(struct odict *o, const char *key, const struct odict *val)
{
	if (!val)
		return EINVAL;
	return odict_entry_add(o, key, ODICT_OBJECT, (struct odict *)val);
}

int odict_add_arr(struct odict *o, const char *key, const struct odict *val)
{
	if (!val)
		return EINVAL;
	return odict_entry_add(o, key, ODICT_ARRAY, (struct odict *)val);
}

/* ---- clocks -------------------------------------------------------------- */

uint64_t mono_us(void)
{
	// The monotonic clock does not jump when the wall time is set, so these values suit intervals,
	// not dates.
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

uint64_t mono_ms(void)
{
	return mono_us() / 1000u;
}

/* ---- worker threads ------------------------------------------------------ */

namespace {

// One owner at a time: the queue, then a worker, then the message queue, and last async_done,
// which frees it. arg stays the caller's and must live until cb has run.
struct async_job {
	re_async_work_h *work;
	re_async_h *cb;
	void *arg;
	int err;
};

// lock guards jobs and quit, which the workers share; done carries finished jobs back to the
// thread that runs the event loop.
struct async_pool {
	std::mutex lock;
	std::condition_variable cond;
	std::deque<async_job *> jobs;
	std::vector<std::thread> threads;
	struct mqueue *done = nullptr;
	bool quit = false;
};

// A plain pointer without a lock, so init, close and re_thread_async must not run at the same
// time.
async_pool *pool;

void async_done(int id, void *data, void *arg)
{
	(void)id;
	(void)arg;
	auto *job = static_cast<async_job *>(data);
	if (job->cb)
		job->cb(job->err, job->arg);
	delete job;
}

void async_worker(async_pool *p)
{
	for (;;) {
		async_job *job;
		{
			std::unique_lock<std::mutex> lk(p->lock);
			p->cond.wait(lk, [p] { return p->quit || !p->jobs.empty(); });
			// Reached with an empty queue only when quit is set. A worker therefore goes on taking
			// queued jobs after quit and leaves once none remain.
			if (p->jobs.empty())
				return;
			job = p->jobs.front();
			p->jobs.pop_front();
		}
		// Runs with the lock released, so a slow job does not hold up the other workers or
		// re_thread_async.
		job->err = job->work ? job->work(job->arg) : 0;
		if (mqueue_push(p->done, 0, job))
			delete job; /* the loop is gone: nobody waits any more */
	}
}

} // namespace

int re_thread_async_init(uint16_t workers)
{
	if (pool)
		return EALREADY;
	if (!workers)
		return EINVAL;

	auto *p = new (std::nothrow) async_pool;
	if (!p)
		return ENOMEM;
	int err = mqueue_alloc(&p->done, async_done, nullptr);
	if (err) {
		delete p;
		return err;
	}
	try {
		for (uint16_t i = 0; i < workers; i++)
			p->threads.emplace_back(async_worker, p);
	}
	catch (...) {
		// Some threads may already be running, and destroying a joinable std::thread ends the
		// process. Publishing the pool lets re_thread_async_close stop and join them.
		pool = p;
		re_thread_async_close();
		return ENOMEM;
	}
	pool = p;
	return 0;
}

void re_thread_async_close(void)
{
	async_pool *p = pool;
	if (!p)
		return;
	{
		std::lock_guard<std::mutex> lk(p->lock);
		p->quit = true;
	}
	// Wakes all the workers, since each has to see quit. The joins must come before done is
	// released and p deleted, as the workers use both.
	p->cond.notify_all();
	for (auto &t : p->threads)
		t.join();
	/* Jobs that never ran are dropped with their completion unsent. */
	for (async_job *job : p->jobs)
		delete job;
	mem_deref(p->done);
	delete p;
	pool = nullptr;
}

// The return value only says whether the job was queued; the result of work reaches cb as its
// error argument. A null work completes with 0, and a null cb is skipped.
int re_thread_async(re_async_work_h *work, re_async_h *cb, void *arg)
{
	if (!pool)
		return EAGAIN;
	auto *job = new (std::nothrow) async_job{work, cb, arg, 0};
	if (!job)
		return ENOMEM;
	{
		std::lock_guard<std::mutex> lk(pool->lock);
		pool->jobs.push_back(job);
	}
	pool->cond.notify_one();
	return 0;
}

/* ---- configuration text ------------------------------------------------- */

int conf_get_float(const struct conf *conf, const char *name, double *num)
{
	struct pl val;

	if (!num)
		return EINVAL;
	int err = conf_get(conf, name, &val);
	if (err)
		return err;
	*num = pl_float(&val);
	return 0;
}

/* ---- audio frames -------------------------------------------------------- */

size_t sampfmt_size(enum sample_fmt fmt)
{
	switch (fmt) {
	case SAMPFMT_S16LE:   return 2;
	case SAMPFMT_S32LE:   return 4;
	case SAMPFMT_PCMA:    return 1;
	case SAMPFMT_PCMU:    return 1;
	case SAMPFMT_FLOAT:   return 4;
	case SAMPFMT_S24_3LE: return 3;
	default:              return 0;
	}
}

const char *sampfmt_name(enum sample_fmt fmt)
{
	switch (fmt) {
	case SAMPFMT_S16LE:   return "S16LE";
	case SAMPFMT_S32LE:   return "S32LE";
	case SAMPFMT_PCMA:    return "PCMA";
	case SAMPFMT_PCMU:    return "PCMU";
	case SAMPFMT_FLOAT:   return "FLOAT";
	case SAMPFMT_S24_3LE: return "S24_3LE";
	case SAMPFMT_RAW:     return "RAW";
	default:              return "???";
	}
}

int sampfmt_to_rem(enum sample_fmt fmt)
{
	/* librem 0.6: S16LE 0, PCMA 1, PCMU 2, FLOAT 3, S24_3LE 4 */
	switch (fmt) {
	case SAMPFMT_S16LE:   return 0;
	case SAMPFMT_PCMA:    return 1;
	case SAMPFMT_PCMU:    return 2;
	case SAMPFMT_FLOAT:   return 3;
	case SAMPFMT_S24_3LE: return 4;
	default:              return -1;
	}
}

void auframe_init(struct auframe *af, enum sample_fmt fmt, void *sampv,
		  size_t sampc, uint32_t srate, uint8_t ch)
{
	if (!af)
		return;
	*af = auframe{};
	af->fmt = fmt;
	af->sampv = sampv;
	af->sampc = sampc;
	af->srate = srate;
	af->ch = ch;
	af->level = -128.0;
}

// For a format without a fixed sample size, such as SAMPFMT_RAW, sampc is taken as a byte count.
size_t auframe_size(const struct auframe *af)
{
	if (!af)
		return 0;
	const size_t sz = sampfmt_size(af->fmt);
	return sz ? af->sampc * sz : af->sampc;
}

void auframe_mute(struct auframe *af)
{
	if (af && af->sampv)
		memset(af->sampv, 0, auframe_size(af));
}

uint64_t auframe_bytes_to_timestamp(const struct auframe *af, size_t n)
{
	const size_t sz = af ? sampfmt_size(af->fmt) : 0;
	if (!sz || !af->srate || !af->ch)
		return 0;
	// Microseconds: 3840 bytes of S16LE at 48000 Hz in stereo are 3840 * 1000000 / (2 * 48000 * 2)
	// = 20000.
	return (uint64_t)n * 1000000u / (sz * af->srate * af->ch);
}

uint32_t au_calc_nsamp(uint32_t srate, uint8_t channels, uint16_t ptime)
{
	// Counts samples over all channels: 48000 Hz, 2 channels and 20 ms give 1920. The product is
	// formed in 64 bits and a fraction is dropped, so 11025 Hz mono at 10 ms gives 110.
	return (uint32_t)((uint64_t)srate * channels * ptime / 1000u);
}

/* ---- text ----------------------------------------------------------------- */

bool pl_copy_text(const struct pl *pl, char *buf, size_t size)
{
	if (!buf || !size)
		return false;
	const size_t len = pl && pl->p ? pl->l : 0;
	// One byte is kept for the terminator: "abcde" into a buffer of 4 becomes "abc" and returns
	// false.
	const size_t n = len < size ? len : size - 1;
	if (n)
		memcpy(buf, pl->p, n);
	buf[n] = '\0';
	return n == len;
}

/* ---- files (state store, log files) -------------------------------------- */

int fs_errno(void)
{
	// For use after a failed call; the fallback keeps an unset errno from being returned as 0,
	// which would mean success.
	return errno ? errno : EIO;
}

/* ---- media path ------------------------------------------------------------ */

namespace {
std::atomic<media_clock_h *> media_clock{nullptr};
}

void media_clock_set(media_clock_h *clockh)
{
	media_clock.store(clockh, std::memory_order_release);
}

uint64_t media_ms(void)
{
	// Loaded once, so that a media_clock_set(nullptr) on another thread cannot slip in between the
	// test and the call.
	media_clock_h *h = media_clock.load(std::memory_order_acquire);
	return h ? h() : mono_ms();
}

// Reads one element per call and advances mb, so it can be called in a loop: ENOENT means only
// padding or nothing was left, EBADMSG a bad element.
int rtpext_decode(struct rtpext *ext, struct mbuf *mb)
{
	if (!ext || !mb)
		return EINVAL;

	while (mbuf_get_left(mb) && mb->buf[mb->pos] == 0)
		++mb->pos;
	if (!mbuf_get_left(mb))
		return ENOENT;

	const uint8_t v = mbuf_read_u8(mb);
	// The high four bits are the id, the low four the length less one: 0x32 is id 3 with 3 data
	// bytes, and the length runs from 1 to 16.
	ext->id = v >> 4;
	ext->len = (uint8_t)((v & 0x0f) + 1);
	if (ext->id == 15 || mbuf_get_left(mb) < ext->len)
		return EBADMSG;

	return mbuf_read_mem(mb, ext->data, ext->len);
}

/* ---- SIP user agent ------------------------------------------------------ */

int net_dst_source_addr_get(const struct sa *dst, struct sa *ip)
{
	if (!dst || !ip || !sa_isset(dst, SA_ADDR))
		return EINVAL;

	// Works on a copy, so the caller's dst keeps its port.
	struct sa probe = *dst;
	if (!sa_port(&probe))
		sa_set_port(&probe, 9);

	const int fd = socket(sa_af(&probe), SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return fs_errno();

	int err = 0;
	// Sets the family and the length; getsockname reads the length as the room available and then
	// overwrites it.
	sa_init(ip, sa_af(&probe));
	// Connecting a datagram socket sends nothing: the kernel picks a route and binds the matching
	// source address, which getsockname reads back.
	if (connect(fd, &probe.u.sa, probe.len) < 0 ||
	    getsockname(fd, &ip->u.sa, &ip->len) < 0)
		err = fs_errno();
	(void)close(fd);
	// The port belonged to the probing socket, which is now closed; only the address is the
	// answer.
	if (!err)
		sa_set_port(ip, 0);
	return err;
}

/* ---- secrets ----------------------------------------------------------------- */

void mem_secclean(void *data, size_t size)
{
	// A plain memset on memory that is not read again may be optimised away; OPENSSL_cleanse is
	// not.
	if (data && size)
		OPENSSL_cleanse(data, size);
}

/* ---- DTLS certificates --------------------------------------------------------- */

namespace {

enum {
	CERT_SERIAL_BYTES = 8,
	CERT_DAYS = 365,
	DAY_SECONDS = 86400,
};

int trust_all(int preverify_ok, X509_STORE_CTX *ctx)
{
	return 1;
}

int cert_fill(X509 *cert, EVP_PKEY *key, const char *cn)
{
	unsigned char serial[CERT_SERIAL_BYTES];
	if (RAND_bytes(serial, sizeof(serial)) != 1)
		return EIO;
	// ASN.1 integers are signed, so a first byte of 0xff becomes 0x7f.
	serial[0] &= 0x7f;   /* a positive number */

	BIGNUM *bn = BN_bin2bn(serial, sizeof(serial), nullptr);
	X509_NAME *name = X509_NAME_new();
	// The chain stops at the first failure. Version numbers start at zero, so 2 means X.509 v3,
	// and subject and issuer are the same name because the key signs its own certificate. Validity
	// runs from one day ago to 365 days ahead. X509_sign must stay last, as the signature covers
	// the fields set before it.
	bool ok = bn && name &&
		X509_set_version(cert, 2) &&
		BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) &&
		X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
					   (const unsigned char *)cn, -1, -1,
					   0) &&
		X509_set_subject_name(cert, name) &&
		X509_set_issuer_name(cert, name) &&
		X509_gmtime_adj(X509_getm_notBefore(cert), -DAY_SECONDS) &&
		X509_gmtime_adj(X509_getm_notAfter(cert),
				(long)CERT_DAYS * DAY_SECONDS) &&
		X509_set_pubkey(cert, key) &&
		X509_sign(cert, key, EVP_sha256());
	BN_free(bn);
	X509_NAME_free(name);
	return ok ? 0 : ENOMEM;
}

} // namespace

int tls_set_selfsigned_ec(struct tls *tls, const char *cn, const char *curve)
{
	if (!tls || !cn || !curve)
		return EINVAL;

	// An unknown curve name gives no key and is reported as ENOTSUP.
	EVP_PKEY *key = EVP_EC_gen(curve);
	if (!key) {
		ERR_clear_error();
		return ENOTSUP;
	}

	X509 *cert = X509_new();
	int err = cert ? cert_fill(cert, key, cn) : ENOMEM;

	// Starting from null makes the i2d calls allocate the buffers, which are freed below on
	// success and failure alike.
	unsigned char *cert_der = nullptr, *key_der = nullptr;
	int cert_len = 0, key_len = 0;
	if (!err) {
		cert_len = i2d_X509(cert, &cert_der);
		key_len = i2d_PrivateKey(key, &key_der);
		if (cert_len <= 0 || key_len <= 0)
			err = ENOMEM;
	}
	if (!err)
		err = tls_set_certificate_der(tls, TLS_KEYTYPE_EC, cert_der,
					      (size_t)cert_len, key_der,
					      (size_t)key_len);

	OPENSSL_free(cert_der);
	// Wipes the encoded private key before freeing it, which needs the length from i2d_PrivateKey.
	if (key_der)
		OPENSSL_clear_free(key_der, (size_t)key_len);
	X509_free(cert);
	EVP_PKEY_free(key);
	// Errors left in OpenSSL's per-thread queue could be taken by a later SSL_get_error for a
	// failure of another connection.
	ERR_clear_error();
	return err;
}

int tls_set_verify_client_trust_all(struct tls *tls)
{
	SSL_CTX *ctx = tls ? tls_openssl_context(tls) : nullptr;
	if (!ctx)
		return EINVAL;
	// A client that sends no certificate fails the handshake; one whose chain does not verify,
	// such as a self-signed one, continues because trust_all returns 1.
	SSL_CTX_set_verify(ctx,
			   SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
			   trust_all);
	return 0;
}

/* ---- calls --------------------------------------------------------------- */

void sip_msg_dialog_tags(const struct sip_msg *msg, struct pl *ltag,
			 struct pl *rtag)
{
	if (!msg)
		return;
	// For a received message: the sender of a request is in From, so our tag is in To. A response
	// repeats the From of our own request, so the roles swap.
	if (ltag)
		*ltag = msg->req ? msg->to.tag : msg->from.tag;
	if (rtag)
		*rtag = msg->req ? msg->from.tag : msg->to.tag;
}
