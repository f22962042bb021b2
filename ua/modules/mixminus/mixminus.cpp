// The "mixminus" filter of local conferences: every call's outgoing audio
// gets the decoded audio of the other calls in the conference added, so
// that each party hears everyone but itself. Each sending side keeps a mix
// entry per other call, whose buffer that call's receiving side fills.
//
// A sending side never waits for a partner: it runs on its source's
// thread, which is the clock of the call's sending (and, for drivers on
// the shared packet clock, of every other call's too), so a wait for one
// late partner would hold up every leg behind it, and a leg that fell
// behind could never catch up. A partner whose frame is not there yet is
// heard from the next frame on; each mix buffer keeps at most one frame
// beyond the one read, so a partner is never heard more than a frame late.
//
// One process-wide lock guards the list of sending sides, their mix lists
// and the entries' fields: the receiving sides (other threads) walk those
// lists while the core thread changes them. A sending side mixing holds
// references to its entries, not the lock.
#include "aufilt.h"
#include "audio.h"
#include "commands.h"
#include "log.h"
#include "module.h"
#include "remau.h"
#include "svaubuf.h"
#include "svua.h"

#include <cstring>
#include <iterator>
#include <mutex>

namespace {

enum {
	MIX_SAMPC = 5760,                    /* 11520 bytes of 16-bit */
	MIX_ENTRIES_MAX = 16,
	MIX_BUF_MS = 20,
};

struct mix_entry {
	struct le le;
	struct svaubuf *ab;
	const struct audio *au;        /* whose decoded audio it receives */
	uint32_t srate;
	uint8_t ch;
	bool ready;
};

struct mix_enc {
	struct aufilt_enc_st af;
	struct le le;                  /* in the sending sides' list */
	const struct audio *au;
	struct aufilt_prm prm;
	struct list mixl;
	int16_t inv[MIX_SAMPC];        /* a partner's audio */
	int16_t outv[MIX_SAMPC];       /* resampled */
	int16_t convv[MIX_SAMPC];      /* the frame in 16-bit */
	struct auresamp resamp;
};

struct mix_dec {
	struct aufilt_dec_st af;
	const struct audio *au;
	struct aufilt_prm prm;
	int16_t convv[MIX_SAMPC];
};

std::mutex mix_lock;
struct list encl;                      /* struct mix_enc */

void entry_destructor(void *arg)
{
	struct mix_entry *me = (struct mix_entry *)arg;
	list_unlink(&me->le);
	mem_deref(me->ab);
}

/* An entry for the audio of au, sized for a sending side of rate and
 * channels (lock held). */
int entry_add(struct list *mixl, const struct audio *au,
	      const struct aufilt_prm *prm)
{
	struct mix_entry *me = (struct mix_entry *)mem_zalloc(
		sizeof(*me), entry_destructor);
	if (!me)
		return ENOMEM;
	const size_t min_sz = (size_t)prm->srate * prm->ch * MIX_BUF_MS / 1000 *
		sizeof(int16_t);
	int err = svaubuf_alloc(&me->ab, min_sz, 5 * min_sz);
	if (err) {
		mem_deref(me);
		return err;
	}
	me->au = au;
	list_append(mixl, &me->le, me);
	return 0;
}

void enc_destructor(void *arg)
{
	struct mix_enc *st = (struct mix_enc *)arg;

	std::lock_guard<std::mutex> lk(mix_lock);
	list_flush(&st->mixl);
	list_unlink(&st->le);
	for (struct le *le = list_head(&encl); le; le = le->next) {
		struct mix_enc *other = (struct mix_enc *)le->data;
		struct le *e = list_head(&other->mixl);
		while (e) {
			struct mix_entry *me = (struct mix_entry *)e->data;
			e = e->next;
			if (me->au != st->au)
				continue;
			/* A sending side still mixing it holds a reference
			 * of its own: out of the list at once. */
			list_unlink(&me->le);
			mem_deref(me);
		}
	}
}

int enc_update(struct aufilt_enc_st **stp, void **ctx, const struct aufilt *af,
	       struct aufilt_prm *prm, const struct audio *au)
{
	if (!stp || !prm || !au)
		return EINVAL;
	if (*stp)
		return 0;

	struct mix_enc *st = (struct mix_enc *)mem_zalloc(sizeof(*st),
							  enc_destructor);
	if (!st)
		return ENOMEM;
	st->au = au;
	st->prm = *prm;
	auresamp_init(&st->resamp);

	int err = 0;
	{
		std::lock_guard<std::mutex> lk(mix_lock);
		for (struct le *le = list_head(&encl); le && !err;
		     le = le->next) {
			struct mix_enc *other = (struct mix_enc *)le->data;
			err = entry_add(&other->mixl, au, &other->prm);
			err = err ? err : entry_add(&st->mixl, other->au,
						    &st->prm);
		}
		list_append(&encl, &st->le, st);
	}
	if (err) {
		/* Takes out what was linked so far. */
		mem_deref(st);
		return err;
	}
	*stp = &st->af;
	return 0;
}

int dec_update(struct aufilt_dec_st **stp, void **ctx, const struct aufilt *af,
	       struct aufilt_prm *prm, const struct audio *au)
{
	if (!stp || !prm || !au)
		return EINVAL;
	if (*stp)
		return 0;
	struct mix_dec *st = (struct mix_dec *)mem_zalloc(sizeof(*st), nullptr);
	if (!st)
		return ENOMEM;
	st->au = au;
	st->prm = *prm;
	*stp = &st->af;
	return 0;
}

/* The frame as 16-bit samples: itself, or converted into conv. */
const int16_t *frame_s16(const struct auframe *af, int16_t *conv)
{
	if (af->fmt == SAMPFMT_S16LE)
		return (const int16_t *)af->sampv;
	const int fmt = sampfmt_to_rem(af->fmt);
	if (fmt < 0 || af->sampc > MIX_SAMPC)
		return nullptr;
	auconv_to_s16(conv, (enum aufmt)fmt, af->sampv, af->sampc);
	return conv;
}

/* A decoded frame of call A goes to every entry that waits for A. */
int decode(struct aufilt_dec_st *fst, struct auframe *af)
{
	struct mix_dec *st = (struct mix_dec *)fst;
	const int16_t *s = frame_s16(af, st->convv);
	if (!s)
		return 0;

	struct auframe f16;
	auframe_init(&f16, SAMPFMT_S16LE, (void *)s, af->sampc, af->srate,
		     af->ch);

	std::lock_guard<std::mutex> lk(mix_lock);
	for (struct le *le = list_head(&encl); le; le = le->next) {
		struct mix_enc *enc = (struct mix_enc *)le->data;
		for (struct le *e = list_head(&enc->mixl); e; e = e->next) {
			struct mix_entry *me = (struct mix_entry *)e->data;
			if (me->au != st->au || !me->ready)
				continue;
			me->srate = st->prm.srate;
			me->ch = st->prm.ch;
			(void)svaubuf_write_auframe(me->ab, &f16);
		}
	}
	return 0;
}

/* n samples of a partner's audio into dst, without waiting; false when
 * the partner has not delivered them yet (they stay for the next frame).
 * Audio beyond one frame more than the read is the oldest given up. */
bool entry_take(struct mix_entry *me, int16_t *dst, size_t n, uint32_t srate,
		uint8_t ch)
{
	const size_t bytes = n * sizeof(int16_t);
	struct auframe in;
	while (svaubuf_cur_size(me->ab) > 2 * bytes) {
		auframe_init(&in, SAMPFMT_S16LE, dst, n, srate, ch);
		svaubuf_read_auframe(me->ab, &in);
	}
	if (svaubuf_cur_size(me->ab) < bytes)
		return false;
	auframe_init(&in, SAMPFMT_S16LE, dst, n, srate, ch);
	return !svaubuf_read_auframe_ur(me->ab, &in);
}

/* Adds one partner's audio to the frame; 0 or an error to return. */
int mix_in(struct mix_enc *st, struct mix_entry *me, uint32_t srate,
	   uint8_t ch, int16_t *out, size_t n)
{
	int err = auresamp_setup(&st->resamp, srate, ch, st->prm.srate,
				 st->prm.ch);
	if (err) {
		_warning("mixminus/auresamp_setup error (%m)\n", err);
		return err;
	}

	const int16_t *add;
	if (srate != st->prm.srate || ch != st->prm.ch) {
		const double ratio = srate >= st->prm.srate
			? (double)srate / st->prm.srate
			: (double)st->prm.srate / srate;
		size_t inc = srate >= st->prm.srate ? (size_t)(n * ratio)
						    : (size_t)(n / ratio);
		if (st->prm.ch == 1 && ch == 2)
			inc *= 2;
		else if (st->prm.ch == 2 && ch == 1)
			inc /= 2;
		if (inc > MIX_SAMPC)
			return EINVAL;
		if (!entry_take(me, st->inv, inc, srate, ch))
			return 0;

		size_t outc = MIX_SAMPC;
		err = auresamp(&st->resamp, st->outv, &outc, st->inv, inc);
		if (err) {
			_warning("mixminus/auresamp error (%m)\n", err);
			return err;
		}
		if (outc != n) {
			_warning("mixminus/auresamp sample count error\n");
			return EINVAL;
		}
		add = st->outv;
	}
	else {
		if (!entry_take(me, st->inv, n, srate, ch))
			return 0;
		add = st->inv;
	}

	for (size_t i = 0; i < n; i++) {
		const int32_t v = (int32_t)out[i] + add[i];
		out[i] = (int16_t)(v > 32767 ? 32767 : (v < -32767 ? -32767 : v));
	}
	return 0;
}

int encode(struct aufilt_enc_st *fst, struct auframe *af)
{
	struct mix_enc *st = (struct mix_enc *)fst;
	if (!af->sampc || af->sampc > MIX_SAMPC || !af->srate || !af->ch)
		return 0;
	if (!audio_is_conference(st->au))
		return 0;

	const bool conv = af->fmt != SAMPFMT_S16LE;
	const int rem = sampfmt_to_rem(af->fmt);
	if (conv && rem < 0)
		return ENOTSUP;
	int16_t *out = conv ? st->convv : (int16_t *)af->sampv;
	if (conv)
		auconv_to_s16(out, (enum aufmt)rem, af->sampv, af->sampc);
	/* The partners whose audio to add, held by reference. */
	struct mix_entry *mixv[MIX_ENTRIES_MAX];
	uint32_t rates[MIX_ENTRIES_MAX];
	uint8_t chs[MIX_ENTRIES_MAX];
	size_t mixc = 0;
	{
		std::lock_guard<std::mutex> lk(mix_lock);
		for (struct le *e = list_head(&st->mixl);
		     e && mixc < MIX_ENTRIES_MAX; e = e->next) {
			struct mix_entry *me = (struct mix_entry *)e->data;
			if (!audio_is_conference(me->au)) {
				/* Out of the conference: it starts afresh
				 * when it comes back. */
				if (me->ready)
					svaubuf_flush(me->ab);
				me->ready = false;
				continue;
			}
			if (!me->ready) {
				me->ready = true;
				continue;
			}
			if (!me->srate || !me->ch)
				continue;
			rates[mixc] = me->srate;
			chs[mixc] = me->ch;
			mixv[mixc++] = (struct mix_entry *)mem_ref(me);
		}
	}

	int err = 0;
	for (size_t i = 0; i < mixc && !err; i++)
		err = mix_in(st, mixv[i], rates[i], chs[i], out, af->sampc);
	{
		std::lock_guard<std::mutex> lk(mix_lock);
		for (size_t i = 0; i < mixc; i++)
			mem_deref(mixv[i]);
	}
	if (err)
		return err;

	if (conv)
		auconv_from_s16((enum aufmt)rem, af->sampv, out, af->sampc);
	return 0;
}

int cmd_conference(struct re_printf *pf, void *arg)
{
	return 0;
}

const struct cmd cmdv[] = {
	{"conference",       'z', 0, "Start conference", cmd_conference},
	{"conference_debug", 'Z', 0, "Debug conference", cmd_conference},
};

struct aufilt mixminus = {
	.name = "mixminus", .encupdh = enc_update, .ench = encode,
	.decupdh = dec_update, .dech = decode,
};

int mixminus_init(void)
{
	aufilt_register(svua_aufiltl(), &mixminus);
	return svua_commands() ? cmd_register(svua_commands(), cmdv,
					      std::size(cmdv))
			       : 0;
}

int mixminus_close(void)
{
	if (svua_commands())
		cmd_unregister(svua_commands(), cmdv);
	aufilt_unregister(&mixminus);
	return 0;
}

} // namespace

const struct mod_export exports_mixminus = {
	"mixminus", "filter", mixminus_init, mixminus_close,
};
