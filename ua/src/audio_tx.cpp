// The send path of an audio object: the source callback writes captured
// frames into the send buffer and, on the source's own thread, runs one
// send pass per packet time of captured audio: it takes one packet of
// audio, runs the encoder filters, encodes and sends it, and sends the
// telephone events. The source is the clock: no thread of the send path
// wakes on its own, so a call's send side costs the source's wake-ups
// only.
#include "audio_priv.h"
#include "aucodec.h"
#include "aufilt.h"
#include "log.h"
#include "stream.h"
#include "svaubuf.h"
#include "svua.h"

enum {
	TX_BUFFER_PACKETS = 30,
};

namespace {

size_t packet_size(enum sample_fmt fmt, uint32_t srate, uint8_t ch,
		   uint32_t ptime)
{
	return sampfmt_size(fmt) * au_calc_nsamp(srate, ch, (uint16_t)ptime);
}

/* Encodes and sends one packet of audio (TX lock held). Encoding under
 * the lock keeps the encoder state valid while the core thread changes
 * the encoder. */
void encode_send(struct audio *a)
{
	struct auframe af;
	const size_t ssz = sampfmt_size(a->src_fmt);
	auframe_init(&af, a->src_fmt, a->sampv, ssz ? a->psize / ssz : 0,
		     a->ausrc_prm.srate, a->ausrc_prm.ch);
	svaubuf_read_auframe(a->aubuf, &af);

	int err = 0;
	struct le *le;
	LIST_FOREACH(&a->filtl, le) {
		struct aufilt_enc_st *st = (struct aufilt_enc_st *)le->data;
		if (st->af->ench)
			err |= st->af->ench(st, &af);
	}
	if (err)
		_warning("audio: aufilter encode: %m\n", err);

	if (af.fmt != a->enc_fmt)
		_warning("audio: tx: invalid sample formats (%s -> %s). %s\n",
			 sampfmt_name(af.fmt), sampfmt_name(a->enc_fmt),
			 a->enc_fmt == SAMPFMT_S16LE ? "Use module auconv!" : "");

	const struct aucodec *ac = a->enc;
	if (!ac || !ac->ench || (ac->encupdh && !a->enc_st))
		return;
	if (af.srate != ac->srate || af.ch != ac->ch) {
		_warning("audio: srate/ch of frame %u/%u vs audio codec %u/%u."
			 " Use module auresamp!\n", af.srate, af.ch, ac->srate,
			 ac->ch);
		return;
	}

	struct mbuf *mb = a->mb;
	mb->pos = mb->end = AUDIO_HEADROOM;
	size_t len = mb->size - AUDIO_HEADROOM;
	err = ac->ench(a->enc_st, &a->marker, mbuf_buf(mb), &len, af.fmt,
		       af.sampv, af.sampc);
	if (err) {
		_warning("audio: %s encode error: %zu samples (%m)\n", ac->name,
			 af.sampc, err);
		a->marker = false;
		return;
	}
	mb->end = AUDIO_HEADROOM + len;

	if (len) {
		const uint32_t ts = (uint32_t)a->ts_ext;
		if (a->tap.rtp_send)
			a->tap.rtp_send(a->tap_st, (uint8_t)stream_pt_enc(a->strm),
					ts, a->marker, mbuf_buf(mb), len);
		if (stream_send(a->strm, false, a->marker, -1, ts, mb)) {
			a->marker = false;
			return;
		}
	}

	a->ts_ext += (uint64_t)af.sampc * ac->crate / ac->srate / ac->ch;
	a->marker = false;
}

/* Sends the next telephone-event packet, if any (TX lock held). Every
 * packet of one event carries the timestamp of its first packet. */
void send_event(struct audio *a)
{
	struct mbuf *mb = a->mb_ev;
	bool marker = false;

	mb->pos = mb->end = AUDIO_HEADROOM;
	if (telev_poll(a->telev, &marker, mb) || mb->end == AUDIO_HEADROOM)
		return;
	mb->pos = AUDIO_HEADROOM;

	if (marker)
		a->ts_tel = (uint32_t)a->ts_ext;
	const int pt = a->telev_rpt;
	const uint32_t ts = a->ts_tel;
	if (pt < 0)
		return;

	if (a->tap.rtp_send)
		a->tap.rtp_send(a->tap_st, (uint8_t)pt, ts, marker, mbuf_buf(mb),
				mbuf_get_left(mb));
	int err = stream_send(a->strm, false, marker, pt, ts, mb);
	if (err)
		_warning("audio: telev: stream_send %m\n", err);
}

/* One packet time (TX lock held): at most one packet of audio and one
 * telephone-event packet leave. Nothing is sent until the priming count
 * of packets is buffered; then sending goes on while a packet is
 * buffered, and an empty buffer counts one underrun and primes again. The
 * RTP timestamp advances by one packet time in every pass, so that the
 * receiver sees a gap as lost time. False for a counted underrun. */
bool send_pass(struct audio *a)
{
	const size_t buffered = svaubuf_cur_size(a->aubuf);
	const bool was_primed = a->primed;
	a->primed = (a->primed || buffered >= a->prime * a->psize) &&
		buffered >= a->psize;

	if (a->primed)
		encode_send(a);
	else if (a->enc)
		a->ts_ext += (uint64_t)a->enc->crate * a->ptime / 1000;

	send_event(a);
	if (a->primed || !was_primed)
		return true;
	++a->underruns;
	return false;
}

/* The passes that bytes more of captured audio make due: one per packet
 * size (source thread). */
void send_passes(struct audio *a, size_t bytes)
{
	uint64_t underruns = 0;
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		a->pass_bytes += bytes;
		while (a->psize && a->pass_bytes >= a->psize) {
			a->pass_bytes -= a->psize;
			if (!send_pass(a))
				underruns = a->underruns;
		}
	}
	if (underruns)
		_debug("audio: thread: tx aubuf underrun (total %llu)\n",
		       underruns);
}

/* The source driver's thread, for every captured frame. */
void src_read_handler(struct auframe *af, void *arg)
{
	struct audio *a = (struct audio *)arg;
	enum sample_fmt fmt;
	size_t maxsz;
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		/* Frames of a source still being opened are not counted. */
		if (!a->src_live)
			return;
		fmt = a->src_fmt;
		maxsz = a->aubuf_maxsz;
	}

	if (af->fmt != fmt) {
		_warning("audio: ausrc format mismatch: expected=%d(%s),"
			 " actual=%d(%s)\n", fmt, sampfmt_name(fmt), af->fmt,
			 sampfmt_name(af->fmt));
		return;
	}

	const bool muted = a->muted.load(std::memory_order_relaxed);
	if (!muted && a->tap.capture_frame)
		a->tap.capture_frame(a->tap_st, af, false);
	if (a->echo.capture)
		a->echo.capture(a->echo_st, af);
	if (muted)
		auframe_mute(af);
	if (a->tap.capture_frame)
		a->tap.capture_frame(a->tap_st, af, true);

	if (svaubuf_cur_size(a->aubuf) >= maxsz) {
		uint64_t n;
		{
			std::lock_guard<std::mutex> lk(a->tx_lock);
			n = ++a->overruns;
		}
		_debug("audio: tx aubuf overrun (total %llu)\n", n);
	}

	(void)svaubuf_write_auframe(a->aubuf, af);
	send_passes(a, auframe_size(af));
}

void src_error_handler(int err, const char *str, void *arg)
{
	struct audio *a = (struct audio *)arg;

	if (!err)
		_info("audio: ausrc - %s\n", str);
	if (a->errh)
		a->errh(err, str, a->arg);
}

/* Opens the source of the object's names as the send path's clock (core
 * thread, no opening running, no source open). */
int source_open(struct audio *a)
{
	struct ausrc_prm prm = a->ausrc_prm;
	const int err = ausrc_alloc(&a->ausrc_st, svua_ausrcl(), a->src_mod,
				    &prm, a->src_dev, src_read_handler,
				    src_error_handler, a);
	if (err)
		return err;
	a->ausrc = ausrc_find(svua_ausrcl(), a->src_mod);
	std::lock_guard<std::mutex> lk(a->tx_lock);
	a->src_live = true;
	return 0;
}

} // namespace

void audio_tx_source_release(struct audio *a)
{
	a->ausrc_st = mem_deref(a->ausrc_st);
	a->ausrc = nullptr;
	std::lock_guard<std::mutex> lk(a->tx_lock);
	a->src_live = false;
}

int audio_tx_start(struct audio *a, const struct list *ausrcl)
{
	const struct aucodec *ac = a->enc;
	if (!ac)
		return 0;

	const uint32_t srate = a->cfg.srate_src ? a->cfg.srate_src : ac->srate;
	const uint8_t ch = a->cfg.channels_src ? (uint8_t)a->cfg.channels_src
					       : ac->ch;

	if (a->ausrc_st || list_isempty(ausrcl)) {
		(void)stream_enable_tx(a->strm, true);
		return 0;
	}

	struct ausrc_prm prm = {srate, ch, a->ptime, a->src_fmt, 0};
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		a->ausrc_prm = prm;
		a->psize = packet_size(a->src_fmt, srate, ch, a->ptime);
		a->aubuf_maxsz = TX_BUFFER_PACKETS * a->psize;
	}
	/* A buffer kept from an earlier source may be sized for another
	 * codec's packets. */
	int err = a->aubuf ? svaubuf_resize(a->aubuf, a->psize, a->aubuf_maxsz)
			   : svaubuf_alloc(&a->aubuf, a->psize, a->aubuf_maxsz);
	if (err)
		return err;

	a->opening.ausrcl = ausrcl;
	a->opening.src_prm = prm;
	return 0;
}

void audio_tx_open_run(struct audio *a)
{
	if (!a->opening.ausrcl)
		return;
	struct ausrc_prm prm = a->opening.src_prm;
	a->opening.src_named_err = 0;
	a->opening.src_err = ausrc_alloc(&a->opening.ausrc_st,
					 a->opening.ausrcl, a->src_mod, &prm,
					 a->src_dev, src_read_handler,
					 src_error_handler, a);
	/* A microphone that can't be opened (gone since it was chosen)
	 * leaves no call silent: the system's default one captures. */
	if (a->opening.src_err && str_isset(a->src_dev)) {
		a->opening.src_named_err = a->opening.src_err;
		prm = a->opening.src_prm;
		a->opening.src_err = ausrc_alloc(&a->opening.ausrc_st,
						 a->opening.ausrcl, a->src_mod,
						 &prm, "", src_read_handler,
						 src_error_handler, a);
	}
	a->opening.src_prm = prm;
}

int audio_tx_open_install(struct audio *a)
{
	const struct list *ausrcl = a->opening.ausrcl;
	if (!ausrcl)
		return 0;
	a->opening.ausrcl = nullptr;

	int err = a->opening.src_err;
	if (err) {
		_warning("audio: start_source failed (%s.%s): %m\n",
			 a->src_mod, a->src_dev, err);
		return err;
	}
	if (a->opening.src_named_err) {
		_warning("audio: start_source failed (%s.%s): %m; the default"
			 " device captures\n", a->src_mod, a->src_dev,
			 a->opening.src_named_err);
		if (a->fallbackh)
			a->fallbackh(a->src_mod, a->src_dev, a->arg);
		char *dflt = nullptr;
		if (!str_dup(&dflt, "")) {
			mem_deref(a->src_dev);
			a->src_dev = dflt;
		}
	}
	a->ausrc_st = a->opening.ausrc_st;
	a->opening.ausrc_st = nullptr;

	/* The driver may deliver another format or rate than asked for. */
	const struct ausrc_prm prm = a->opening.src_prm;
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		a->src_fmt = prm.fmt;
		const size_t psize = packet_size(prm.fmt, prm.srate, prm.ch,
						 prm.ptime);
		if (psize != a->psize) {
			a->ausrc_prm = prm;
			a->psize = psize;
			a->aubuf_maxsz = TX_BUFFER_PACKETS * psize;
			err = svaubuf_resize(a->aubuf, psize, a->aubuf_maxsz);
			if (err)
				return err;
		}
		a->src_live = true;
	}
	a->ausrc = ausrc_find(ausrcl, a->src_mod);

	_info("audio: source started with sample format %s\n",
	      sampfmt_name(a->src_fmt));
	(void)stream_enable_tx(a->strm, true);
	return 0;
}

void audio_tx_stop(struct audio *a)
{
	(void)stream_enable_tx(a->strm, false);

	audio_tx_source_release(a);
	a->aubuf = (struct svaubuf *)mem_deref(a->aubuf);
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		a->primed = false;
		a->pass_bytes = 0;
	}
	audio_tx_filters_flush(a);
}

void audio_tx_filters_flush(struct audio *a)
{
	std::lock_guard<std::mutex> lk(a->tx_lock);
	list_flush(&a->filtl);
}

int audio_tx_print_pipeline(struct re_printf *pf, const struct audio *a)
{
	int err = re_hprintf(pf, "audio tx pipeline:  %10s",
			     a->ausrc ? a->ausrc->name : "(src)");
	err |= re_hprintf(pf, " ---> aubuf");

	struct le *le;
	LIST_FOREACH(&a->filtl, le) {
		const struct aufilt_enc_st *st =
			(const struct aufilt_enc_st *)le->data;
		if (st->af->ench)
			err |= re_hprintf(pf, " ---> %s", st->af->name);
	}
	err |= re_hprintf(pf, " ---> %s", a->enc ? a->enc->name : "(encoder)");
	return err;
}

void audio_set_fallback_handler(struct audio *a, audio_fallback_h *fallbackh)
{
	if (a)
		a->fallbackh = fallbackh;
}

int audio_set_source(struct audio *a, const char *mod, const char *dev)
{
	if (!a)
		return EINVAL;

	(void)audio_open_finish(a);
	const bool capturing = a->ausrc_st != nullptr;
	char *m = nullptr, *d = nullptr;
	int err = 0;
	if (str_isset(mod)) {
		err = str_dup(&m, mod);
		err = err ? err : str_dup(&d, dev ? dev : "");
	}
	if (err) {
		mem_deref(m);
		return err;
	}
	audio_tx_source_release(a);
	if (!m)
		return 0;

	char *was_mod = a->src_mod, *was_dev = a->src_dev;
	a->src_mod = m;
	a->src_dev = d;
	/* A call whose send path has not started (it rings, or is dialled:
	 * the codec that sizes the capture is not known yet) has nothing to
	 * open now; its start opens the new names. */
	if (!a->aubuf) {
		mem_deref(was_mod);
		mem_deref(was_dev);
		return 0;
	}
	err = source_open(a);
	if (!err) {
		mem_deref(was_mod);
		mem_deref(was_dev);
		return 0;
	}
	_warning("audio: set_source failed (%s.%s): %m\n", a->src_mod,
		 a->src_dev, err);
	/* A call whose source failed already keeps the new names: the
	 * old ones are no better. */
	if (!capturing) {
		mem_deref(was_mod);
		mem_deref(was_dev);
		return err;
	}
	/* A device that can't be opened leaves the call on the one it
	 * had. */
	mem_deref(a->src_mod);
	mem_deref(a->src_dev);
	a->src_mod = was_mod;
	a->src_dev = was_dev;
	if (source_open(a))
		_warning("audio: the source (%s.%s) could not be reopened\n",
			 a->src_mod, a->src_dev);
	else
		_info("audio: the source stays on %s.%s\n", a->src_mod,
		      a->src_dev);
	return err;
}

void audio_mute(struct audio *a, bool muted)
{
	if (a)
		a->muted.store(muted);
}

int audio_send_digit(struct audio *a, char key)
{
	if (!a)
		return EINVAL;

	if (key == AUDIO_KEY_RELEASE) {
		if (!a->cur_key || a->cur_key == AUDIO_KEY_RELEASE) {
			a->cur_key = AUDIO_KEY_RELEASE;
			return 0;
		}
		_info("audio: send DTMF digit end: '%c'\n", a->cur_key);
		int err;
		{
			std::lock_guard<std::mutex> lk(a->tx_lock);
			err = telev_send(a->telev, telev_digit2code(a->cur_key),
					 true);
		}
		a->cur_key = AUDIO_KEY_RELEASE;
		return err;
	}

	_info("audio: send DTMF digit: '%c'\n", key);
	const int code = telev_digit2code(key);
	if (code < 0) {
		_info("audio: invalid DTMF digit (0x%02x)\n", key);
		return EINVAL;
	}

	int err;
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		err = telev_send(a->telev, code, false);
	}
	if (!err)
		a->cur_key = key;
	return err;
}

uint32_t audio_tx_buffered_ms(const struct audio *a)
{
	if (!a)
		return 0;

	std::lock_guard<std::mutex> lk(a->tx_lock);
	if (!a->psize)
		return 0;
	return (uint32_t)(svaubuf_cur_size(a->aubuf) * a->ptime / a->psize);
}
