// The Opus codec module: reads its settings from the configuration at
// start, writes the local SDP format parameters and registers the codec.
#include "opus.h"
#include "conf.h"
#include "log.h"
#include "module.h"
#include "svua.h"

#include <opus.h>

#include <algorithm>

// Turns configuration values into the module-wide settings that encoders and decoders read, and
// into the codec entry handed to the audio core. Start-up checks the sample rate and application,
// builds the local parameter string, and only then writes the settings, so an error there prevents
// registration. In mirror mode a callback takes the place of the fixed string: the encoder's
// set-up passes the remote string to opus_mirror_params, and later answers repeat it.
uint32_t opus_complexity = 10;
int opus_application = OPUS_APPLICATION_AUDIO;
uint32_t opus_packet_loss;
int32_t opus_decoder_complexity = -1;
uint32_t opus_dred_duration;

namespace {

enum {
	FMTP_MAX = 256,
	COMPLEXITY_MAX = 10,
	LOSS_MAX = 100,
	DRED_MAX = 100,
};

char fmtp_local[FMTP_MAX];
char fmtp_mirror[FMTP_MAX];
bool mirror_mode;

/* A parameter whose value is a plain decimal number in [min, max]. */
bool param_num(const struct pl *pl, const char *name, int32_t min,
	       int32_t max, int32_t *out)
{
	struct pl val;
	// At most nine digits keep the value below one billion, so the cast to int32_t below cannot
	// overflow. A longer, empty or missing value counts as absent.
	if (!fmt_param_get(pl, name, &val) || !val.l || val.l > 9)
		return false;
	// A sign, a space or a fraction makes the whole value invalid: "-1" or "20.5" leaves *out as
	// it was.
	for (size_t i = 0; i < val.l; i++)
		if (val.p[i] < '0' || val.p[i] > '9')
			return false;
	const int32_t v = (int32_t)pl_u32(&val);
	if (v < min || v > max)
		return false;
	*out = v;
	return true;
}

struct aucodec opus_codec = {
	.name = "opus", .srate = 48000, .crate = 48000, .ch = 2, .pch = 2,
	.encupdh = opus_encode_update, .ench = opus_encode_frm,
	.decupdh = opus_decode_update, .dech = opus_decode_frm,
	.plch = opus_decode_pkloss, .plcdh = opus_decode_pkloss_dist,
};

/* An optional boolean setting: appended as ";name=0|1" when present. */
int param_append(char **p, size_t *left, const struct conf *conf,
		 const char *key, const char *name)
{
	bool b;
	// A non-zero result means there is no value to append, which counts as success.
	if (conf_get_bool(conf, key, &b))
		return 0;
	const int n = re_snprintf(*p, *left, ";%s=%d", name, b);
	if (n < 0 || (size_t)n >= *left)
		return ENOMEM;
	*p += n;
	*left -= (size_t)n;
	return 0;
}

int fmtp_build(const struct conf *conf, bool stereo, bool sprop_stereo)
{
	char *p = fmtp_local;
	size_t left = sizeof(fmtp_local);

	int n = re_snprintf(p, left, "stereo=%d;sprop-stereo=%d", stereo,
			    sprop_stereo);
	// With both flags set the text has 23 characters, so 233 of the 256 bytes remain. A length
	// equal to the room left is refused too, because the terminating NUL needs a byte.
	if (n < 0 || (size_t)n >= left)
		return ENOMEM;
	p += n;
	left -= (size_t)n;

	uint32_t bitrate;
	if (!conf_get_u32(conf, "opus_bitrate", &bitrate)) {
		n = re_snprintf(p, left, ";maxaveragebitrate=%d", (int)bitrate);
		if (n < 0 || (size_t)n >= left)
			return ENOMEM;
		p += n;
		left -= (size_t)n;
	}

	// Once one call fails, the later ones are skipped and the first error is returned.
	int err = param_append(&p, &left, conf, "opus_cbr", "cbr");
	err = err ? err : param_append(&p, &left, conf, "opus_inbandfec",
				       "useinbandfec");
	err = err ? err : param_append(&p, &left, conf, "opus_dtx", "usedtx");
	return err;
}

uint32_t capped_u32(const struct conf *conf, const char *key, uint32_t dflt,
		    uint32_t max)
{
	uint32_t v;
	if (conf_get_u32(conf, key, &v))
		return dflt;
	// Too large a value is lowered, not refused: a packet loss of 150 becomes 100.
	return v > max ? max : v;
}

/* The settings of the engine's configuration; 22 for a value that no
 * encoder can take. */
int settings_read(const struct conf *conf)
{
	bool stereo = true, sprop_stereo = true, mirror = false;
	(void)conf_get_bool(conf, "opus_stereo", &stereo);
	(void)conf_get_bool(conf, "opus_sprop_stereo", &sprop_stereo);
	(void)conf_get_bool(conf, "opus_mirror", &mirror);

	uint32_t srate = 48000;
	(void)conf_get_u32(conf, "opus_samplerate", &srate);
	switch (srate) {
	case 8000: case 12000: case 16000: case 24000: case 48000:
		break;
	default:
		_warning("opus: invalid samplerate: %d\n", (int)srate);
		return EINVAL;
	}

	struct pl app;
	int application = OPUS_APPLICATION_AUDIO;
	if (!conf_get(conf, "opus_application", &app)) {
		if (!pl_strcasecmp(&app, "voip"))
			application = OPUS_APPLICATION_VOIP;
		else if (pl_strcasecmp(&app, "audio")) {
			_warning("opus: unknown encoder application: %r\n", &app);
			return EINVAL;
		}
	}

	// Of the module's shared state, just fmtp_local can have changed when this fails; the settings
	// below keep their former values.
	const int err = fmtp_build(conf, stereo, sprop_stereo);
	if (err)
		return err;

	opus_application = application;
	opus_complexity = capped_u32(conf, "opus_complexity", COMPLEXITY_MAX,
				     COMPLEXITY_MAX);
	opus_packet_loss = capped_u32(conf, "opus_packet_loss", 0, LOSS_MAX);
	opus_dred_duration = capped_u32(conf, "opus_dred_duration", 0,
					DRED_MAX);
	uint32_t dcomp;
	opus_decoder_complexity = -1;
	// The minimum is taken on the unsigned value, before the cast, so a huge number becomes 10 and
	// cannot turn into a negative one, which would mean the library default.
	if (!conf_get_u32(conf, "opus_decoder_complexity", &dcomp))
		opus_decoder_complexity = (int32_t)std::min<uint32_t>(
			dcomp, COMPLEXITY_MAX);

	mirror_mode = mirror;
	// Forgets a string learnt in an earlier run; until a new one arrives, answers carry the local
	// parameters.
	fmtp_mirror[0] = '\0';
	opus_codec.srate = srate;
	// Switching off either of the two stereo settings makes the codec mono.
	opus_codec.ch = stereo && sprop_stereo ? 2 : 1;
	// Exactly one of the two is set: the fixed string, or the callback that chooses a string for
	// each SDP line.
	opus_codec.fmtp = mirror ? nullptr : fmtp_local;
	opus_codec.fmtp_ench = mirror ? opus_fmtp_enc : nullptr;
	return 0;
}

/* The library must have deep redundancy: its decoder is what conceals a
 * burst of lost packets from a later one. */
void library_check(void)
{
	int err = 0;
	OpusDREDDecoder *dd = opus_dred_decoder_create(&err);
	if (dd)
		_info("opus: %s, deep redundancy available\n",
		      opus_get_version_string());
	else
		_warning("opus: %s, no deep redundancy: %s\n",
			 opus_get_version_string(), opus_strerror(err));
	opus_dred_decoder_destroy(dd);
}

int opus_mod_init(void)
{
	/* Without a configuration every setting keeps its default. */
	const int err = settings_read(conf_cur());
	if (err)
		return err;

	// A missing redundancy decoder is only logged; the codec is registered all the same.
	library_check();
	_debug("opus: fmtp=\"%s\"\n", fmtp_local);
	aucodec_register(svua_aucodecl(), &opus_codec);
	return 0;
}

int opus_mod_close(void)
{
	aucodec_unregister(&opus_codec);
	return 0;
}

} // namespace

const char *opus_local_fmtp(void)
{
	return fmtp_local;
}

void opus_decode_fmtp(struct opus_param *prm, const char *fmtp)
{
	if (!prm || !fmtp)
		return;

	struct pl pl;
	pl_set_str(&pl, fmtp);
	(void)param_num(&pl, "maxplaybackrate", 8000, 48000, &prm->srate);
	(void)param_num(&pl, "maxaveragebitrate", 6000, 510000, &prm->bitrate);
	(void)param_num(&pl, "stereo", 0, 1, &prm->stereo);
	(void)param_num(&pl, "cbr", 0, 1, &prm->cbr);
	(void)param_num(&pl, "useinbandfec", 0, 1, &prm->inband_fec);
	(void)param_num(&pl, "usedtx", 0, 1, &prm->dtx);
}

void opus_mirror_params(const char *fmtp)
{
	if (!mirror_mode || !fmtp)
		return;
	_info("opus: mirror parameters: \"%s\"\n", fmtp);
	// The copy is cut to 255 characters plus the NUL, and the newest remote string replaces the
	// previous one.
	str_ncpy(fmtp_mirror, fmtp, sizeof(fmtp_mirror));
}

/* An answer repeats the offerer's own parameters once they are known. */
int opus_fmtp_enc(struct mbuf *mb, const struct sdp_format *fmt, bool offer,
		  void *data)
{
	if (!mb || !fmt)
		return EINVAL;
	// The condition groups as (offer || nothing learnt), so an offer of our own carries the local
	// parameters even when a remote string is stored.
	const char *params = offer || !fmtp_mirror[0] ? fmtp_local
						      : fmtp_mirror;
	return mbuf_printf(mb, "a=fmtp:%s %s\r\n", fmt->id, params);
}

const struct mod_export exports_opus = {
	"opus", "audio codec", opus_mod_init, opus_mod_close,
};
