// The SIP digest client (RFC 3261, RFC 7616). One record per realm that
// challenged: its credentials, the chosen challenge and the nonce count.
#include "sipauth.h"
#include "log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdarg>

#include <cstring>
#include <strings.h>

struct sip_auth {
	struct list realml;
	sip_auth_h *authh;
	void *arg;
	bool ref;
	uint64_t round;       /* one per sipauth_authenticate */
};

namespace {

enum {
	HEX_MAX = 2 * EVP_MAX_MD_SIZE + 1,
};

struct realm {
	struct le le;
	char *name;
	char *user;
	char *secret;
	char *nonce;
	char *opaque;
	bool qop_auth;
	enum digest_alg alg;
	bool sess;
	uint32_t nc;
	enum sip_hdrid hdr;
	uint64_t round;       /* the round that last set its challenge */
	bool answered;        /* a challenge of that round can be answered */
};

const char ha1_prefix[] = "ha1:";

void realm_destructor(void *arg)
{
	struct realm *r = (struct realm *)arg;
	list_unlink(&r->le);
	mem_deref(r->name);
	mem_deref(r->user);
	mem_deref(r->secret);
	mem_deref(r->nonce);
	mem_deref(r->opaque);
}

void auth_destructor(void *arg)
{
	struct sip_auth *auth = (struct sip_auth *)arg;
	list_flush(&auth->realml);
	if (auth->ref)
		mem_deref(auth->arg);
}

int dummy_authh(char **user, char **pass, const char *realm, void *arg)
{
	return EAUTH;
}

const EVP_MD *md_of(enum digest_alg alg)
{
	return alg == DIGEST_SHA256 ? EVP_sha256() : EVP_md5();
}

const char *alg_name(enum digest_alg alg, bool sess)
{
	if (alg == DIGEST_SHA256)
		return sess ? "SHA-256-sess" : "SHA-256";
	return sess ? "MD5-sess" : "MD5";
}

/* The algorithm of a challenge; absent means MD5. */
bool alg_decode(const struct pl *pl, enum digest_alg *alg, bool *sess)
{
	static const struct {
		const char *name;
		enum digest_alg alg;
		bool sess;
	} algs[] = {
		{"MD5", DIGEST_MD5, false},
		{"MD5-sess", DIGEST_MD5, true},
		{"SHA-256", DIGEST_SHA256, false},
		{"SHA-256-sess", DIGEST_SHA256, true},
	};
	if (!pl_isset(pl)) {
		*alg = DIGEST_MD5;
		*sess = false;
		return true;
	}
	for (const auto &a : algs) {
		if (!pl_strcasecmp(pl, a.name)) {
			*alg = a.alg;
			*sess = a.sess;
			return true;
		}
	}
	return false;
}

bool is_hex_text(const char *s, size_t n)
{
	for (size_t i = 0; i < n; i++)
		if (!isxdigit((unsigned char)s[i]))
			return false;
	return true;
}

/* A precomputed hash secret: its algorithm and lowercase hex. 0 when the
 * secret is a plain password (*hex stays empty), ENOTSUP when it is a
 * malformed hash. */
int secret_ha1(const char *secret, enum digest_alg *alg, char *hex,
	       size_t size)
{
	hex[0] = '\0';
	if (strncasecmp(secret, ha1_prefix, sizeof(ha1_prefix) - 1))
		return 0;

	const char *p = secret + sizeof(ha1_prefix) - 1;
	const char *colon = strchr(p, ':');
	if (!colon)
		return ENOTSUP;
	const size_t alen = (size_t)(colon - p);
	size_t want;
	if (alen == 3 && !strncasecmp(p, "md5", 3)) {
		*alg = DIGEST_MD5;
		want = 32;
	}
	else if (alen == 7 && !strncasecmp(p, "sha-256", 7)) {
		*alg = DIGEST_SHA256;
		want = 64;
	}
	else {
		return ENOTSUP;
	}
	const char *h = colon + 1;
	if (strlen(h) != want || !is_hex_text(h, want) || want >= size)
		return ENOTSUP;
	for (size_t i = 0; i < want; i++)
		hex[i] = (char)tolower((unsigned char)h[i]);
	hex[want] = '\0';
	return 0;
}

/* Lowercase hex of H(text). */
int hash_hex(char *hex, size_t size, enum digest_alg alg, const char *fmt,
	     ...)
{
	char *text = nullptr;
	va_list ap;
	va_start(ap, fmt);
	int err = re_vsdprintf(&text, fmt, ap);
	va_end(ap);
	if (err)
		return err;

	uint8_t md[EVP_MAX_MD_SIZE];
	unsigned int mdlen = 0;
	if (!EVP_Digest(text, strlen(text), md, &mdlen, md_of(alg), nullptr))
		err = EPROTO;
	OPENSSL_cleanse(text, strlen(text));
	mem_deref(text);
	if (err)
		return err;
	if (2 * (size_t)mdlen >= size)
		return EOVERFLOW;
	for (unsigned i = 0; i < mdlen; i++)
		(void)re_snprintf(hex + 2 * i, 3, "%02x", md[i]);
	return 0;
}

struct realm *realm_find(const struct sip_auth *auth, const struct pl *name)
{
	for (struct le *le = auth->realml.head; le; le = le->next) {
		struct realm *r = (struct realm *)le->data;
		if (!pl_strcmp(name, r->name))
			return r;
	}
	return nullptr;
}

/* Whether the realm's secret can answer a challenge of this algorithm. */
bool secret_fits(const struct realm *r, enum digest_alg alg)
{
	enum digest_alg ha1_alg = DIGEST_MD5;
	char hex[HEX_MAX];
	if (secret_ha1(r->secret, &ha1_alg, hex, sizeof(hex)))
		return false;
	return !hex[0] || ha1_alg == alg;
}

int take_challenge(struct realm *r, const struct httpauth_digest_chall *ch,
		   enum digest_alg alg, bool sess, enum sip_hdrid hdr)
{
	r->nonce = (char *)mem_deref(r->nonce);
	r->opaque = (char *)mem_deref(r->opaque);
	int err = pl_strdup(&r->nonce, &ch->nonce);
	if (!err && pl_isset(&ch->opaque))
		err = pl_strdup(&r->opaque, &ch->opaque);
	if (err)
		return err;

	/* qop is a list ("auth,auth-int"): only "auth" is offered. */
	r->qop_auth = false;
	struct pl qop = ch->qop, tok;
	while (!re_regex(qop.p, qop.l, "[^,]+", &tok)) {
		struct pl t = tok;
		while (t.l && (t.p[0] == ' ' || t.p[0] == '\t'))
			pl_advance(&t, 1);
		while (t.l && (t.p[t.l - 1] == ' ' || t.p[t.l - 1] == '\t'))
			--t.l;
		if (!pl_strcasecmp(&t, "auth"))
			r->qop_auth = true;
		pl_advance(&qop, (tok.p + tok.l) - qop.p);
		if (qop.l)
			pl_advance(&qop, 1);
	}

	r->alg = alg;
	r->sess = sess;
	r->nc = 1;
	r->hdr = hdr;
	r->answered = true;
	return 0;
}

/* One challenge header. Returns true to stop the walk (auth->err set). */
struct challenge_walk {
	struct sip_auth *auth;
	enum sip_hdrid hdr;
	int err;
};

bool challenge_handler(const struct sip_hdr *hdr, const struct sip_msg *msg,
		       void *arg)
{
	struct challenge_walk *w = (struct challenge_walk *)arg;
	struct sip_auth *auth = w->auth;
	struct httpauth_digest_chall ch;

	if (httpauth_digest_challenge_decode(&ch, &hdr->val)) {
		w->err = EBADMSG;
		return true;
	}

	struct realm *r = realm_find(auth, &ch.realm);
	if (r && r->round == auth->round) {
		/* Later challenges of a realm that has one answerable in this
		 * answer are alternatives (RFC 7616: the first is preferred). */
		if (r->answered)
			return false;
	}
	else if (r) {
		/* The realm was answered before: a new challenge that is not
		 * stale means the credentials were refused. */
		if (pl_strcasecmp(&ch.stale, "true")) {
			w->err = EAUTH;
			return true;
		}
		r->round = auth->round;
		r->answered = false;
	}
	else {
		r = (struct realm *)mem_zalloc(sizeof(*r), realm_destructor);
		if (!r) {
			w->err = ENOMEM;
			return true;
		}
		list_append(&auth->realml, &r->le, r);
		r->round = auth->round;
		int err = pl_strdup(&r->name, &ch.realm);
		if (!err)
			err = auth->authh(&r->user, &r->secret, r->name,
					  auth->arg);
		if (!err && (!r->user || !r->secret))
			err = EAUTH;
		if (err) {
			mem_deref(r);
			w->err = err;
			return true;
		}
	}

	enum digest_alg alg;
	bool sess;
	if (!alg_decode(&ch.algorithm, &alg, &sess) ||
	    !secret_fits(r, alg))
		return false;

	int err = take_challenge(r, &ch, alg, sess, w->hdr);
	if (err) {
		w->err = err;
		return true;
	}
	return false;
}

void warn_unanswerable(const struct realm *r)
{
	enum digest_alg alg = DIGEST_MD5;
	char hex[HEX_MAX];
	const int malformed = secret_ha1(r->secret, &alg, hex, sizeof(hex));
	if (malformed)
		_warning("auth: realm \"%s\": the precomputed ha1 is "
			 "malformed\n", r->name);
	else if (hex[0])
		_warning("auth: realm \"%s\": the line's ha1 is a %s hash, "
			 "no challenge asks for %s\n", r->name,
			 alg_name(alg, false), alg_name(alg, false));
	else
		_warning("auth: realm \"%s\": no challenge with a supported "
			 "algorithm\n", r->name);
}

} // namespace

int sipauth_alloc(struct sip_auth **authp, sip_auth_h *authh, void *arg,
		  bool ref)
{
	if (!authp)
		return EINVAL;

	struct sip_auth *auth = (struct sip_auth *)mem_zalloc(
		sizeof(*auth), auth_destructor);
	if (!auth)
		return ENOMEM;
	list_init(&auth->realml);
	auth->authh = authh ? authh : dummy_authh;
	auth->arg = ref ? mem_ref(arg) : arg;
	auth->ref = ref;
	*authp = auth;
	return 0;
}

int sipauth_authenticate(struct sip_auth *auth, const struct sip_msg *msg)
{
	if (!auth || !msg)
		return EINVAL;

	++auth->round;
	struct challenge_walk w = {auth, SIP_HDR_WWW_AUTHENTICATE, 0};
	(void)sip_msg_hdr_apply(msg, true, SIP_HDR_WWW_AUTHENTICATE,
				challenge_handler, &w);
	if (!w.err) {
		w.hdr = SIP_HDR_PROXY_AUTHENTICATE;
		(void)sip_msg_hdr_apply(msg, true, SIP_HDR_PROXY_AUTHENTICATE,
					challenge_handler, &w);
	}
	if (w.err)
		return w.err;

	for (struct le *le = auth->realml.head; le; le = le->next) {
		const struct realm *r = (const struct realm *)le->data;
		if (r->round == auth->round && !r->answered) {
			warn_unanswerable(r);
			return ENOTSUP;
		}
	}
	return 0;
}

int sipauth_encode(struct mbuf *mb, struct sip_auth *auth, const char *met,
		   const char *uri)
{
	if (!mb || !auth || !met || !uri)
		return EINVAL;

	for (struct le *le = auth->realml.head; le; le = le->next) {
		struct realm *r = (struct realm *)le->data;
		if (!r->nonce)
			continue;

		char cnonce[17], resp[HEX_MAX];
		(void)re_snprintf(cnonce, sizeof(cnonce), "%016llx",
				  (unsigned long long)rand_u64());
		const struct digest_params p = {
			r->alg, r->sess, r->user, r->name, r->secret, r->nonce,
			cnonce, met, uri, r->qop_auth, r->nc,
		};
		int err = sipauth_response(resp, sizeof(resp), &p);
		if (err)
			return err;

		err = mbuf_printf(mb, "%s: Digest username=\"%s\", "
				  "realm=\"%s\", nonce=\"%s\", uri=\"%s\", "
				  "response=\"%s\", algorithm=%s",
				  r->hdr == SIP_HDR_PROXY_AUTHENTICATE
				  ? "Proxy-Authorization" : "Authorization",
				  r->user, r->name, r->nonce, uri, resp,
				  alg_name(r->alg, r->sess));
		if (r->opaque)
			err |= mbuf_printf(mb, ", opaque=\"%s\"", r->opaque);
		if (r->qop_auth)
			err |= mbuf_printf(mb, ", qop=auth, nc=%08x, "
					   "cnonce=\"%s\"", r->nc, cnonce);
		err |= mbuf_write_str(mb, "\r\n");
		if (err)
			return err;
		++r->nc;
	}
	return 0;
}

void sipauth_reset(struct sip_auth *auth)
{
	if (auth)
		list_flush(&auth->realml);
}

int sipauth_response(char *hex, size_t size, const struct digest_params *p)
{
	if (!hex || !p || !p->user || !p->realm || !p->secret || !p->nonce ||
	    !p->cnonce || !p->method || !p->uri)
		return EINVAL;

	enum digest_alg ha1_alg = p->alg;
	char ha1[HEX_MAX], ha2[HEX_MAX];
	int err = secret_ha1(p->secret, &ha1_alg, ha1, sizeof(ha1));
	if (err || ha1_alg != p->alg)
		return ENOTSUP;
	if (!ha1[0])
		err = hash_hex(ha1, sizeof(ha1), p->alg, "%s:%s:%s", p->user,
			       p->realm, p->secret);
	if (!err && p->sess)
		err = hash_hex(ha1, sizeof(ha1), p->alg, "%s:%s:%s", ha1,
			       p->nonce, p->cnonce);
	if (!err)
		err = hash_hex(ha2, sizeof(ha2), p->alg, "%s:%s", p->method,
			       p->uri);
	if (err)
		goto out;

	if (p->qop_auth)
		err = hash_hex(hex, size, p->alg, "%s:%s:%08x:%s:auth:%s", ha1,
			       p->nonce, p->nc, p->cnonce, ha2);
	else
		err = hash_hex(hex, size, p->alg, "%s:%s:%s", ha1, p->nonce,
			       ha2);
 out:
	OPENSSL_cleanse(ha1, sizeof(ha1));
	return err;
}
