// The audio object of a call: its stream, codecs, filters, telephone
// events, the negotiation, and the hook tables.
#include "audio_priv.h"
#include "aucodec.h"
#include "aufilt.h"
#include "aurecv.h"
#include "log.h"
#include "stream.h"
#include "svaubuf.h"
#include "svua.h"

// Both ends of the ptime range are allowed, for our own packets in audio_alloc and for the peer's
// wish in audio_sdp_attr_decode: 60 ms passes, 61 is refused by the first with ENOTSUP and ignored
// by the second.
enum {
	PTIME_MIN = 1,
	PTIME_MAX = 60,
	CLOCK_RATE_MIN = 8000,
	BANDWIDTH_AS = 128,
};

namespace {

/* Read once by every new audio object: a table installed or removed later
 * affects only objects created after it. */
struct echo_hooks echo_table;
struct audio_tap tap_table;

// Stops before it frees: the opening first, then the send side, the stream's receiving and the
// receive side, since their threads use the buffers and states dropped below. The receive side
// goes before echo_st and tap_st because hooks_take gave it pointers to them. Runs too when
// audio_alloc fails halfway.
void audio_destructor(void *arg)
{
	struct audio *a = (struct audio *)arg;

	_debug("audio: destroyed (started=%d)\n", a->started);

	audio_open_release(a);
	audio_tx_stop(a);
	(void)stream_enable_rx(a->strm, false);
	aurecv_stop(a->aur);

	mem_deref(a->enc_st);
	mem_deref(a->mb);
	mem_deref(a->mb_ev);
	mem_deref(a->sampv);
	mem_deref(a->src_mod);
	mem_deref(a->src_dev);
	mem_deref(a->strm);
	mem_deref(a->telev);
	mem_deref(a->aur);
	mem_deref(a->echo_st);
	mem_deref(a->tap_st);
	mem_destruct(a);
}

int tx_pipeline_h(struct re_printf *pf, void *arg)
{
	return audio_tx_print_pipeline(pf, (const struct audio *)arg);
}

int rx_pipeline_h(struct re_printf *pf, void *arg)
{
	return aurecv_print_pipeline(pf, (const struct aurecv *)arg);
}

/* The packet size when the ptime changed (TX lock held). */
void psize_update(struct audio *a)
{
	// With 16-bit samples at 48000 Hz, 2 channels and 20 ms this is 2 * 1920 = 3840 bytes. Without
	// an encoder the old size stays.
	if (a->enc)
		a->psize = sampfmt_size(a->src_fmt) *
			au_calc_nsamp(a->enc->srate, a->enc->ch,
				      (uint16_t)a->ptime);
}

/* Builds the filter chains of both sides when both codecs are known and
 * neither chain exists; every enabled filter gets one context for its
 * two sides. */
void aufilt_setup(struct audio *a, const struct list *aufiltl)
{
	const struct aucodec *dec = aurecv_codec(a->aur);
	if (!a->enc || !dec)
		return;

	bool enc_empty;
	{
		std::lock_guard<std::mutex> lk(a->tx_lock);
		enc_empty = list_isempty(&a->filtl);
	}
	const bool dec_empty = aurecv_filt_empty(a->aur);
	// Leaves only when both chains exist. With one of them empty, that side alone is built below
	// and the other is not touched.
	if (!enc_empty && !dec_empty)
		return;

	struct aufilt_prm encprm = {a->enc->srate, a->enc->ch, a->enc_fmt};
	struct aufilt_prm decprm = {dec->srate, dec->ch,
				    (enum sample_fmt)a->cfg.play_fmt};
	// The decode filters work in the player's format, not the codec's: a codec at 48000 Hz with
	// srate_play 16000 gets filters set up for 16000. Zero in the configuration keeps the codec's
	// value.
	if (a->cfg.srate_play && a->cfg.srate_play != decprm.srate)
		decprm.srate = a->cfg.srate_play;
	if (a->cfg.channels_play && a->cfg.channels_play != decprm.ch)
		decprm.ch = (uint8_t)a->cfg.channels_play;

	struct le *le;
	LIST_FOREACH(aufiltl, le) {
		const struct aufilt *af = (const struct aufilt *)le->data;
		// Starts null for each filter. The encode side is set up first and can leave its context
		// here for the decode side of the same filter.
		void *ctx = nullptr;
		int err = 0;

		if (!af->enabled)
			continue;

		if (enc_empty && af->encupdh) {
			struct aufilt_enc_st *st = nullptr;
			err = af->encupdh(&st, &ctx, af, &encprm, a);
			if (err) {
				_warning("audio: error in encode audio-filter"
					 " '%s' (%m)\n", af->name, err);
			}
			else if (st) {
				st->af = af;
				std::lock_guard<std::mutex> lk(a->tx_lock);
				list_append(&a->filtl, &st->le, st);
			}
		}
		if (dec_empty && af->decupdh) {
			struct aufilt_dec_st *st = nullptr;
			err = af->decupdh(&st, &ctx, af, &decprm, a);
			if (err) {
				_warning("audio: error in decode audio-filter"
					 " '%s' (%m)\n", af->name, err);
			}
			else if (st) {
				st->af = af;
				(void)aurecv_filt_append(a->aur, st);
			}
		}
		if (err) {
			_warning("audio: audio-filter '%s' update failed (%m)\n",
				 af->name, err);
			break;
		}
	}
}

int decoder_set(struct audio *a, const struct aucodec *ac, int pt,
		const char *params)
{
	if (!a || !ac)
		return EINVAL;

	const struct aucodec *cur = aurecv_codec(a->aur);
	const bool recv = sdp_media_dir(stream_sdpmedia(a->strm)) &
		SDP_RECVONLY;
	bool reset = false;

	if (ac != cur) {
		// A codec of the same rate and channels, such as PCMA after PCMU (both 8000 Hz, mono), is
		// swapped under the running player. A first codec, another format or a direction without
		// receiving makes reset true, and player, filters and stream are then stopped or flushed
		// before the new decoder is chosen.
		reset = !cur || ac->srate != cur->srate || ac->ch != cur->ch ||
			!recv;
		if (reset) {
			aurecv_stop(a->aur);
			aurecv_flush(a->aur);
			audio_tx_filters_flush(a);
			stream_flush(a->strm);
		}
	}

	int err = aurecv_decoder_choose(a->aur, ac, pt, params);
	if (err)
		return err;

	if (reset) {
		if (!list_isempty(svua_aufiltl()))
			aufilt_setup(a, svua_aufiltl());
	}
	else if (aurecv_player_started(a->aur)) {
		return 0;
	}
	// The RTP clock rate, which can differ from the sample rate: G.722 samples at 16000 Hz but its
	// timestamps count at 8000.
	stream_set_srate(a->strm, 0, ac->crate);
	aurecv_player_choose(a->aur, svua_auplayl());
	return 0;
}

int encoder_set(struct audio *a, const struct aucodec *ac, int pt,
		const char *params)
{
	if (!a || !ac)
		return EINVAL;

	if (ac != a->enc) {
		_info("audio: Set audio encoder: %s %uHz %dch\n", ac->name,
		      ac->srate, ac->ch);

		// The captured audio and the filters were set up for the old rate and channels, so they go
		// when either changes; a codec of the same format keeps them.
		if (!a->enc || a->enc->srate != ac->srate ||
		    a->enc->ch != ac->ch) {
			audio_tx_source_release(a);
			aurecv_flush(a->aur);
			audio_tx_filters_flush(a);
			svaubuf_flush(a->aubuf);
		}

		{
			// Codec and state change under one hold of the lock, so nobody holding it sees the new
			// codec with the old codec's state. The block ends before aufilt_setup, which takes
			// tx_lock itself: std::mutex is not recursive, and a second lock on this thread could
			// hang.
			std::lock_guard<std::mutex> lk(a->tx_lock);
			a->enc_st = mem_deref(a->enc_st);
			a->enc = ac;
		}
		if (!list_isempty(svua_aufiltl()))
			aufilt_setup(a, svua_aufiltl());
	}

	std::lock_guard<std::mutex> lk(a->tx_lock);
	/* An existing state takes the new parameters at once; a new one is
	 * made by the opening. */
	if (ac->encupdh && a->enc_st) {
		int err = ac->encupdh(&a->enc_st, ac, &audio_encoder_defaults,
				      params);
		if (err) {
			_warning("audio: alloc encoder: %m\n", err);
			return err;
		}
	}
	else if (ac->encupdh) {
		// Only noted here; the state is made after audio_open_start, which audio_update calls at
		// its end. audio_update waited for any earlier opening first, so no opening thread is
		// reading these fields. The string is copied, so that it does not depend on the SDP format
		// it came from.
		a->opening.enc = ac;
		a->opening.enc_params = (char *)mem_deref(a->opening.enc_params);
		if (params && str_dup(&a->opening.enc_params, params))
			return ENOMEM;
	}

	stream_set_srate(a->strm, ac->crate, 0);
	stream_update_encoder(a->strm, pt);

	const struct sdp_format *tel = sdp_media_rformat(
		stream_sdpmedia(a->strm), "telephone-event");
	(void)telev_set_srate(a->telev, tel && tel->srate
			      ? tel->srate : (uint32_t)TELEV_SRATE);
	a->telev_rpt = tel ? tel->pt : -1;

	if (ac->ptime) {
		a->ptime = ac->ptime;
		psize_update(a);
	}
	return 0;
}

/* The stream's receive handler (core thread). */
void stream_recv_handler(const struct rtp_header *hdr,
			 const struct rtpext *extv, size_t extc,
			 struct mbuf *mb, unsigned lostc, bool reset, void *arg)
{
	struct audio *a = (struct audio *)arg;

	// audio_alloc creates the stream, with this handler, before the receive side.
	if (!a->aur)
		return;
	if (reset)
		aurecv_reset(a->aur);
	if (a->tap.rtp_recv)
		a->tap.rtp_recv(a->tap_st, hdr, mb ? mbuf_buf(mb) : nullptr,
				mb ? mbuf_get_left(mb) : 0);
	aurecv_receive(a->aur, hdr, mb, lostc);
}

void stream_rtcp_handler(struct stream *strm, struct rtcp_msg *msg, void *arg)
{
	struct audio *a = (struct audio *)arg;

	if (a->tap.rtcp_recv)
		a->tap.rtcp_recv(a->tap_st, msg);
}

/* A change of the received payload type: telephone events go to the event
 * state and never to the decoder; another codec switches the decoder. */
int stream_pt_handler(uint8_t pt, struct mbuf *mb, void *arg)
{
	struct audio *a = (struct audio *)arg;
	const struct sdp_format *lc =
		sdp_media_lformat(stream_sdpmedia(a->strm), pt);

	if (!lc)
		return ENOENT;

	if (!str_casecmp(lc->name, "telephone-event")) {
		int event = 0;
		bool end = false;
		int err;
		{
			// The event state is shared with the send side, hence tx_lock. It is released before
			// eventh runs, so that the handler may call functions that take it, such as
			// audio_sdp_attr_decode.
			std::lock_guard<std::mutex> lk(a->tx_lock);
			err = telev_recv(a->telev, mb, &event, &end);
		}
		const int key = err ? -1 : telev_code2digit(event);
		if (key >= 0 && a->eventh)
			a->eventh(key, end, a->arg);
		return ENODATA;
	}

	const int cur = aurecv_payload_type(a->aur);
	if (pt == cur)
		return 0;
	if (cur != -1)
		_info("Audio decoder changed payload %d -> %u\n", cur, pt);

	(void)audio_open_finish(a);
	const int err = decoder_set(a, (const struct aucodec *)lc->data, lc->pt,
				    lc->params);
	audio_open_start(a);
	return err;
}

int name_dup(char **dst, const char *src)
{
	return str_dup(dst, src ? src : "");
}

/* Opens the player on mod and dev, with the names kept for it (core
 * thread, no opening running, no player open). */
int player_open(struct audio *a, const char *mod, const char *dev)
{
	// The new names are stored before the start is tried and stay after a failure;
	// audio_set_player relies on its own copies to go back.
	int err = aurecv_set_module(a->aur, mod);
	err = err ? err : aurecv_set_device(a->aur, dev ? dev : "");
	return err ? err : aurecv_start_player(a->aur, svua_auplayl());
}

/* The line's own source and player, else the configuration's. */
int drivers_set(struct audio *a, const struct audio_line *line)
{
	const char *smod = a->cfg.src_mod, *sdev = a->cfg.src_dev;
	const char *pmod = a->cfg.play_mod, *pdev = a->cfg.play_dev;

	// Module and device go as a pair: a line that names a module without a device gets an empty
	// device name, not the configuration's device, which may belong to another driver.
	if (line && str_isset(line->ausrc_mod)) {
		smod = line->ausrc_mod;
		sdev = line->ausrc_dev;
		_info("audio: using account specific source: (%s,%s)\n", smod,
		      sdev);
	}
	if (line && str_isset(line->auplay_mod)) {
		pmod = line->auplay_mod;
		pdev = line->auplay_dev;
		_info("audio: using account specific player: (%s,%s)\n", pmod,
		      pdev);
	}

	int err = name_dup(&a->src_mod, smod);
	err |= name_dup(&a->src_dev, sdev);
	err |= aurecv_set_module(a->aur, pmod ? pmod : "");
	err |= aurecv_set_device(a->aur, pdev ? pdev : "");
	return err;
}

int formats_add(struct audio *a, const struct list *aucodecl,
		uint32_t *minptime)
{
	struct sdp_media *m = stream_sdpmedia(a->strm);
	struct le *le;

	*minptime = a->ptime;
	LIST_FOREACH(aucodecl, le) {
		struct aucodec *ac = (struct aucodec *)le->data;

		if (ac->crate < CLOCK_RATE_MIN) {
			_warning("audio: illegal clock rate %u\n", ac->crate);
			return EINVAL;
		}
		if (!ac->ch || !ac->pch) {
			_warning("audio: illegal channels for audio codec"
				 " '%s'\n", ac->name);
			return EINVAL;
		}

		// The record goes in as the format's data, which is how audio_update and stream_pt_handler
		// get from a negotiated format back to its codec. fmtp is printed through "%s", so a
		// percent sign in it is taken literally.
		int err = sdp_format_add(nullptr, m, false, ac->pt, ac->name,
					 ac->crate, ac->pch, ac->fmtp_ench,
					 ac->fmtp_cmph, ac, false,
					 ac->fmtp ? "%s" : nullptr, ac->fmtp);
		if (err)
			return err;

		// The lowest fixed packet time wins: with ptime 20 and codecs at 0, 10 and 40 it ends at
		// 10, since 0 means not fixed.
		if (ac->ptime && ac->ptime < *minptime)
			*minptime = ac->ptime;
	}
	return 0;
}

int telev_setup(struct audio *a, const struct audio_line *line)
{
	struct sdp_media *m = stream_sdpmedia(a->strm);
	uint32_t pt = a->cfg.telev_pt;
	if (line && line->telev_pt)
		pt = line->telev_pt;

	int err = telev_alloc(&a->telev, a->ptime);
	if (err)
		return err;

	/* The configured type, unless a codec has it already. */
	char id[8];
	// Needs formats_add to have run, as the lookup only finds codec types already added. A null id
	// leaves the choice of number to the SDP library.
	re_snprintf(id, sizeof(id), "%u", pt);
	return sdp_format_add(nullptr, m, false,
			      sdp_media_lformat(m, (int)pt) ? nullptr : id,
			      telev_rtpfmt, TELEV_SRATE, 1, nullptr, nullptr,
			      nullptr, false, "0-15");
}

void hooks_take(struct audio *a)
{
	void *st = nullptr;
	// A table counts only if alloc returns 0 and also sets a state; otherwise the call goes on
	// without it. The object keeps its own copy of the table, and the receive side gets a pointer
	// to that copy, so replacing the global one does not affect this call.
	if (echo_table.alloc && !echo_table.alloc(&st, echo_table.arg) && st) {
		a->echo = echo_table;
		a->echo_st = st;
		aurecv_set_echo(a->aur, &a->echo, st);
	}

	st = nullptr;
	if (tap_table.alloc && !tap_table.alloc(&st, a, tap_table.arg) && st) {
		a->tap = tap_table;
		a->tap_st = st;
		aurecv_set_tap(a->aur, &a->tap, st);
	}
}

} // namespace

void audio_set_echo(const struct echo_hooks *hooks)
{
	echo_table = hooks ? *hooks : echo_hooks{};
}

void audio_set_tap(const struct audio_tap *tap)
{
	tap_table = tap ? *tap : audio_tap{};
}

int audio_alloc(struct audio **ap, struct list *streaml,
		const struct stream_param *stream_prm,
		const struct config *cfg, const struct audio_line *line,
		struct sdp_session *sdp_sess, uint32_t ptime,
		const struct list *aucodecl, bool offerer,
		audio_event_h *eventh, audio_err_h *errh, void *arg)
{
	if (!ap || !cfg)
		return EINVAL;
	if (ptime < PTIME_MIN || ptime > PTIME_MAX) {
		_warning("audio: ptime %ums out of range (%ums - %ums)\n", ptime,
			 PTIME_MIN, PTIME_MAX);
		return ENOTSUP;
	}

	struct audio *a = mem_new<struct audio>(audio_destructor);
	if (!a)
		return ENOMEM;

	a->cfg = cfg->audio;
	a->src_fmt = (enum sample_fmt)a->cfg.src_fmt;
	a->enc_fmt = (enum sample_fmt)a->cfg.enc_fmt;
	a->ptime = ptime;
	a->prime = a->cfg.txprime ? a->cfg.txprime : 1;
	a->telev_rpt = -1;

	uint32_t minptime = ptime;
	struct sdp_media *m;
	const size_t ssz = sampfmt_size(a->enc_fmt);

	int err = stream_alloc(&a->strm, streaml, stream_prm, &cfg->avt,
			       sdp_sess, MEDIA_AUDIO, offerer,
			       stream_recv_handler, stream_rtcp_handler,
			       stream_pt_handler, a);
	err = err ? err : aurecv_alloc(&a->aur, &a->cfg, AUDIO_SAMPC, ptime);
	if (err)
		goto out;

	hooks_take(a);

	m = stream_sdpmedia(a->strm);
	if (cfg->avt.rtp_bw.max)
		sdp_media_set_lbandwidth(m, SDP_BANDWIDTH_AS, BANDWIDTH_AS);

	err = formats_add(a, aucodecl, &minptime);
	if (err)
		goto out;

	err = sdp_media_set_lattr(m, true, "minptime", "%u", minptime);
	err |= sdp_media_set_lattr(m, true, "ptime", "%u", ptime);
	if (err)
		goto out;

	a->mb = mbuf_alloc(AUDIO_RTP_SIZE);
	a->mb_ev = mbuf_alloc(AUDIO_EVENT_SIZE);
	a->sampv = mem_zalloc(AUDIO_SAMPC * (ssz ? ssz : 1), nullptr);
	if (!a->mb || !a->mb_ev || !a->sampv) {
		err = ENOMEM;
		goto out;
	}

	err = telev_setup(a, line);
	err = err ? err : drivers_set(a, line);
	err = err ? err : audio_open_init(a);
	if (err)
		goto out;

	a->ts_ext = rand_u16();
	a->marker = true;
	// Set after the last step that can fail, so an object released by a failed set-up has no
	// handlers to call.
	a->eventh = eventh;
	a->errh = errh;
	a->arg = arg;

 out:
	if (err)
		mem_deref(a);
	else
		*ap = a;
	return err;
}

int audio_update(struct audio *a)
{
	if (!a)
		return EINVAL;

	_debug("audio: update\n");
	(void)audio_open_finish(a);

	struct sdp_media *m = stream_sdpmedia(a->strm);
	const struct sdp_format *sc = sdp_media_rformat(m, nullptr);
	// data is null when the peer's first usable format is telephone-event, which telev_setup adds
	// without a codec; this counts as no audio.
	if (sdp_media_disabled(m) || !sc || !sc->data) {
		_info("audio: stream is disabled\n");
		audio_stop(a);
		return 0;
	}

	const struct aucodec *ac = (const struct aucodec *)sc->data;
	const enum sdp_dir dir = sdp_media_dir(m);
	int err = 0;

	/* The receiver hands the codec on under our number of it, whatever
	 * number the peer sends it under. */
	const int rx_pt = stream_rx_pt(a->strm, (uint8_t)sc->pt);
	if (dir & SDP_RECVONLY)
		err |= decoder_set(a, ac, rx_pt >= 0 ? rx_pt : sc->pt, nullptr);
	if (dir & SDP_SENDONLY)
		err |= encoder_set(a, ac, sc->pt, sc->params);
	if (err) {
		_warning("audio: start error (%m)\n", err);
		return err;
	}

	if (!list_isempty(svua_aufiltl()))
		aufilt_setup(a, svua_aufiltl());

	if (dir & SDP_RECVONLY) {
		(void)stream_enable_rx(a->strm, true);
	}
	else {
		(void)stream_enable_rx(a->strm, false);
		aurecv_stop(a->aur);
	}

	if (dir & SDP_SENDONLY)
		err = audio_tx_start(a, svua_ausrcl());
	else
		audio_tx_stop(a);

	audio_open_start(a);
	return err;
}

void audio_started_note(struct audio *a)
{
	if (!a->enc || !aurecv_codec(a->aur))
		return;
	// Logged once both codecs are known, and again only after audio_stop has cleared started.
	if (!a->started)
		_info("%H\n%H\n", tx_pipeline_h, a, rx_pipeline_h, a->aur);
	a->started = true;
}

void audio_stop(struct audio *a)
{
	if (!a)
		return;

	(void)audio_open_finish(a);
	audio_tx_stop(a);
	(void)stream_enable_rx(a->strm, false);
	aurecv_stop(a->aur);
	a->started = false;
}

void audio_sdp_attr_decode(struct audio *a)
{
	if (!a)
		return;

	struct sdp_media *m = stream_sdpmedia(a->strm);
	const char *attr = sdp_media_rattr(m, "ptime");
	if (!attr)
		return;

	struct pl pl;
	pl_set_str(&pl, attr);
	const uint32_t ptime = pl_u32(&pl);
	// Text that is no number reads as 0, below PTIME_MIN, and is ignored like a value out of
	// range.
	if (ptime < PTIME_MIN || ptime > PTIME_MAX || ptime == a->ptime)
		return;

	_info("audio: peer changed ptime_tx %ums -> %ums\n", a->ptime, ptime);
	{
		// ptime and psize change under one hold of the lock, so nobody holding it pairs the new
		// time with the old size: 20 to 40 ms of 16-bit stereo at 48000 Hz takes psize from 3840
		// to 7680 bytes.
		std::lock_guard<std::mutex> lk(a->tx_lock);
		a->ptime = ptime;
		psize_update(a);
	}
	(void)sdp_media_set_lattr(m, true, "ptime", "%u", ptime);
}

int audio_set_player(struct audio *a, const char *mod, const char *dev)
{
	if (!a)
		return EINVAL;

	(void)audio_open_finish(a);
	const bool playing = aurecv_player_started(a->aur);
	char *was_mod = nullptr, *was_dev = nullptr;
	// Copies, because player_open replaces the names kept in the receive side, and the old ones
	// are needed to go back after a failure.
	int err = name_dup(&was_mod, aurecv_player_module(a->aur));
	err |= name_dup(&was_dev, aurecv_player_device(a->aur));
	if (err)
		goto out;

	aurecv_stop_auplay(a->aur);
	// An empty module name only stops the player and returns 0.
	if (!str_isset(mod))
		goto out;

	err = player_open(a, mod, dev);
	if (!err)
		goto out;
	_warning("audio: set player failed (%s.%s): %m\n", mod, dev, err);
	/* A device that can't be opened leaves the call on the one it
	 * had. */
	if (!playing) {
		(void)aurecv_set_module(a->aur, was_mod);
		(void)aurecv_set_device(a->aur, was_dev);
	}
	else if (player_open(a, was_mod, was_dev))
		_warning("audio: the player (%s.%s) could not be reopened\n",
			 was_mod, was_dev);
	else
		_info("audio: the player stays on %s.%s\n", was_mod, was_dev);

 out:
	mem_deref(was_mod);
	mem_deref(was_dev);
	// Still the error of the new device, even when the old player runs again.
	return err;
}

int audio_set_encoder_param(struct audio *a,
			    const struct audio_encoder_param *prm)
{
	if (!a || !prm)
		return EINVAL;

	// enc_st is null until the opening has made it; parameters that come before are refused, not
	// kept for later.
	if (!a->enc || !a->enc->encupdh || !a->enc_st) {
		_info("audio: set_encoder_param: no audio encoder\n");
		return ENOENT;
	}

	struct audio_encoder_param copy = *prm;
	int err = a->enc->encupdh(&a->enc_st, a->enc, &copy, nullptr);
	if (err)
		_warning("audio: encupdh error: %m\n", err);
	return err;
}

int audio_set_conference(struct audio *a, bool conference)
{
	if (!a)
		return EINVAL;
	a->conference = conference;
	return 0;
}

bool audio_is_conference(const struct audio *a)
{
	return a && a->conference;
}

const struct aucodec *audio_codec(const struct audio *a, bool tx)
{
	if (!a)
		return nullptr;
	return tx ? a->enc : aurecv_codec(a->aur);
}

struct stream *audio_strm(const struct audio *a)
{
	return a ? a->strm : nullptr;
}

uint64_t audio_jb_current_value(const struct audio *a)
{
	return a ? aurecv_latency(a->aur) : 0;
}

void audio_rx_window(const struct audio *a, struct rx_window *w)
{
	if (!w)
		return;
	if (!a) {
		*w = rx_window{};
		return;
	}
	aurecv_window(a->aur, w);
}

void *audio_recv_engine_state(const struct audio *a)
{
	return a ? aurecv_engine_state(a->aur) : nullptr;
}

// The caller gets no reference of its own; the object drops the state in its destructor.
void *audio_echo_state(const struct audio *a)
{
	return a ? a->echo_st : nullptr;
}

void *audio_tap_state(const struct audio *a)
{
	return a ? a->tap_st : nullptr;
}
