// The Opus encoder: set up from the negotiated parameters on the core
// thread; parameter changes of the quality adaptation are handed to the
// sending thread, which alone applies them at its next frame.
#include "opus.h"
#include "log.h"

#include <opus.h>

#include <atomic>

// Wraps one libopus encoder in each state object. opus_encode_update either configures the encoder
// from the remote and local format parameters or, given new values without a parameter string for
// an existing encoder, just stores them and raises a flag. opus_encode_frm picks those values up
// through pending_apply before it encodes, so a change takes effect at a frame boundary. The
// atomic fields of the state carry this exchange between the two threads.
enum {
	BITRATE_AUTO = OPUS_AUTO,
	LOSS_MAX = 100,
};

struct opus_encst {
	OpusEncoder *enc;
	uint8_t ch;
	/* The values are atomic too: the core thread may write new ones
	 * while the sending thread reads the last ones. */
	std::atomic<uint8_t> pending;
	std::atomic<int32_t> pend_bitrate;     /* <= 0: none */
	std::atomic<int32_t> pend_loss;        /* -1: none */
	std::atomic<int32_t> pend_dred;        /* 10 ms units, -1: none */
};

namespace {

void encst_destructor(void *arg)
{
	struct opus_encst *st = (struct opus_encst *)arg;
	if (st->enc)
		opus_encoder_destroy(st->enc);
	mem_destruct(st);
}

// Picks the widest audio band that the remote playback rate covers, rounding down between the
// steps: 44100 gives superwideband, 8000 narrowband.
opus_int32 max_bandwidth(int32_t srate)
{
	if (srate >= 48000)
		return OPUS_BANDWIDTH_FULLBAND;
	if (srate >= 24000)
		return OPUS_BANDWIDTH_SUPERWIDEBAND;
	if (srate >= 16000)
		return OPUS_BANDWIDTH_WIDEBAND;
	if (srate >= 12000)
		return OPUS_BANDWIDTH_MEDIUMBAND;
	return OPUS_BANDWIDTH_NARROWBAND;
}

int encst_alloc(struct opus_encst **stp, const struct aucodec *ac)
{
	struct opus_encst *st = mem_new<struct opus_encst>(encst_destructor);
	if (!st)
		return ENOMEM;
	st->ch = ac->ch;
	st->pend_bitrate = -1;
	st->pend_loss = -1;
	st->pend_dred = -1;

	int oerr = 0;
	st->enc = opus_encoder_create((opus_int32)ac->srate, ac->ch,
				      opus_application, &oerr);
	if (!st->enc) {
		_warning("opus: encoder create: %s\n", opus_strerror(oerr));
		mem_deref(st);
		return ENOMEM;
	}
	(void)opus_encoder_ctl(st->enc,
			       OPUS_SET_COMPLEXITY((opus_int32)opus_complexity));
	*stp = st;
	return 0;
}

/* The negotiated parameters: the remote ones, with the lower of the two
 * maximum average bitrates. */
void encst_apply(struct opus_encst *st, const struct audio_encoder_param *prm,
		 const char *fmtp)
{
	// These are the values for absent or invalid parameters, since opus_decode_fmtp leaves such
	// fields alone; a null fmtp leaves all of them in place.
	struct opus_param rprm = {48000, BITRATE_AUTO, 1, 0, 0, 0};
	opus_decode_fmtp(&rprm, fmtp);

	struct opus_param lprm = {48000, BITRATE_AUTO, 1, 0, 0, 0};
	opus_decode_fmtp(&lprm, opus_local_fmtp());

	int32_t bitrate = rprm.bitrate;
	// BITRATE_AUTO is negative, so it must be tested apart from the comparison, where it would
	// pass as the lower rate. Remote 64000 with local 32000 gives 32000; remote 20000 with local
	// automatic stays 20000; remote automatic takes the local value, whatever it is.
	if (rprm.bitrate == BITRATE_AUTO ||
	    (lprm.bitrate != BITRATE_AUTO && lprm.bitrate < rprm.bitrate))
		bitrate = lprm.bitrate;
	// A bitrate given by the caller overrides the negotiated one, even when it is higher; zero
	// means none was given.
	if (prm && prm->bitrate)
		bitrate = (int32_t)prm->bitrate;

	OpusEncoder *enc = st->enc;
	(void)opus_encoder_ctl(enc, OPUS_SET_MAX_BANDWIDTH(
				       max_bandwidth(rprm.srate)));
	(void)opus_encoder_ctl(enc, OPUS_SET_BITRATE(bitrate));
	(void)opus_encoder_ctl(enc, OPUS_SET_FORCE_CHANNELS(
				       rprm.stereo ? OPUS_AUTO : 1));
	(void)opus_encoder_ctl(enc, OPUS_SET_VBR(rprm.cbr ? 0 : 1));
	(void)opus_encoder_ctl(enc, OPUS_SET_INBAND_FEC(rprm.inband_fec));
	(void)opus_encoder_ctl(enc, OPUS_SET_DTX(rprm.dtx));
	// Zero leaves the encoder's present value alone; it does not set the value to zero.
	if (opus_packet_loss)
		(void)opus_encoder_ctl(enc, OPUS_SET_PACKET_LOSS_PERC(
					       (opus_int32)opus_packet_loss));
	if (opus_dred_duration)
		(void)opus_encoder_ctl(enc, OPUS_SET_DRED_DURATION(
					       (opus_int32)opus_dred_duration));
}

void pending_apply(struct opus_encst *st)
{
	// The acquire pairs with the release store in opus_encode_update: seeing the flag makes the
	// values written before it visible, so the loads below can be relaxed.
	if (!st->pending.load(std::memory_order_acquire))
		return;
	st->pending.store(0, std::memory_order_relaxed);

	const int32_t bitrate = st->pend_bitrate.load(std::memory_order_relaxed);
	const int32_t loss = st->pend_loss.load(std::memory_order_relaxed);
	const int32_t dred = st->pend_dred.load(std::memory_order_relaxed);
	if (bitrate > 0)
		(void)opus_encoder_ctl(st->enc, OPUS_SET_BITRATE(bitrate));
	// Unlike for the bitrate, zero is a real value here and lowers an earlier loss figure.
	if (loss >= 0)
		(void)opus_encoder_ctl(st->enc, OPUS_SET_PACKET_LOSS_PERC(
					       loss > LOSS_MAX ? LOSS_MAX : loss));
	if (dred >= 0)
		(void)opus_encoder_ctl(st->enc, OPUS_SET_DRED_DURATION(dred));
}

} // namespace

int opus_encode_update(void **aesp, const struct aucodec *ac,
		       const struct audio_encoder_param *prm,
		       const char *fmtp)
{
	if (!aesp || !ac || !ac->ch)
		return EINVAL;

	struct opus_encst *st = (struct opus_encst *)*aesp;

	/* A change of a running encoder's parameters. */
	if (prm && !fmtp && st) {
		st->pend_bitrate.store((int32_t)prm->bitrate,
				       std::memory_order_relaxed);
		st->pend_loss.store(prm->packet_loss, std::memory_order_relaxed);
		// Converts milliseconds to units of 10 ms, rounding down, so 205 becomes 20. A negative
		// duration becomes the mark for no change.
		st->pend_dred.store(prm->dred_duration >= 0
				    ? prm->dred_duration / 10 : -1,
				    std::memory_order_relaxed);
		// The flag is raised last; set any earlier, it could be seen before the new values.
		st->pending.store(1, std::memory_order_release);
		return 0;
	}

	_debug("opus: encoder fmtp (%s)\n", fmtp);
	if (str_isset(fmtp))
		opus_mirror_params(fmtp);

	if (!st) {
		const int err = encst_alloc(&st, ac);
		if (err)
			return err;
		*aesp = st;
	}

	encst_apply(st, prm, fmtp);
	return 0;
}

// On entry *len is the room in buf, on success the size of the packet; an error leaves it
// unchanged.
int opus_encode_frm(void *aes, bool *marker, uint8_t *buf, size_t *len,
		    enum sample_fmt fmt, const void *sampv, size_t sampc)
{
	struct opus_encst *st = (struct opus_encst *)aes;
	if (!st || !buf || !len || !sampv)
		return EINVAL;

	pending_apply(st);

	// sampc counts the samples of all channels, libopus those of one: 1920 in stereo are 960 per
	// channel, or 20 ms at 48000 Hz.
	const int frame_size = (int)(sampc / st->ch);
	// A larger size would not fit opus_int32 and could turn negative.
	const opus_int32 cap = (opus_int32)(*len > INT32_MAX ? INT32_MAX : *len);
	opus_int32 n;

	switch (fmt) {
	case SAMPFMT_S16LE:
		n = opus_encode(st->enc, (const opus_int16 *)sampv, frame_size,
				buf, cap);
		if (n < 0) {
			_warning("opus: encode error: %s\n", opus_strerror(n));
			return EPROTO;
		}
		break;
	case SAMPFMT_FLOAT:
		n = opus_encode_float(st->enc, (const float *)sampv, frame_size,
				      buf, cap);
		if (n < 0) {
			_warning("opus: float encode error: %s\n",
				 opus_strerror(n));
			return EPROTO;
		}
		break;
	default:
		return ENOTSUP;
	}

	*len = (size_t)n;
	return 0;
}

// Reads the settings back from libopus, so values still waiting for the next frame do not show.
// The bandwidth reported is the upper limit, not the band in use.
int opus_encode_info(void *aes, struct opus_enc_info *info)
{
	struct opus_encst *st = (struct opus_encst *)aes;
	if (!st || !info)
		return EINVAL;

	OpusEncoder *enc = st->enc;
	// Zeroed, so that a request libopus refuses reports 0. The indexes follow the field order of
	// opus_enc_info, on which the initializer below depends.
	opus_int32 v[10] = {};
	(void)opus_encoder_ctl(enc, OPUS_GET_BITRATE(&v[0]));
	(void)opus_encoder_ctl(enc, OPUS_GET_MAX_BANDWIDTH(&v[1]));
	(void)opus_encoder_ctl(enc, OPUS_GET_FORCE_CHANNELS(&v[2]));
	(void)opus_encoder_ctl(enc, OPUS_GET_VBR(&v[3]));
	(void)opus_encoder_ctl(enc, OPUS_GET_INBAND_FEC(&v[4]));
	(void)opus_encoder_ctl(enc, OPUS_GET_DTX(&v[5]));
	(void)opus_encoder_ctl(enc, OPUS_GET_PACKET_LOSS_PERC(&v[6]));
	(void)opus_encoder_ctl(enc, OPUS_GET_DRED_DURATION(&v[7]));
	(void)opus_encoder_ctl(enc, OPUS_GET_COMPLEXITY(&v[8]));
	(void)opus_encoder_ctl(enc, OPUS_GET_APPLICATION(&v[9]));
	*info = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
	return 0;
}
