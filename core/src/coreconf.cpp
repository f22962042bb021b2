// The start options: read into the core's configuration record, checked,
// and printed as the engine's configuration text.
#include "core.h"
#include "conf.h"
#include "log.h"
#include "services/net/trust.h"

#include <cerrno>
#include <cstring>
#include <strings.h>

namespace {

// Copies a text option over the default already in dst. A missing key leaves dst as it is, so
// core_conf_defaults has to fill the record before core_conf_read runs. Text longer than the field
// is cut to size - 1 characters, with the terminator always written.
void copy_text(char *dst, size_t size, const struct odict *o, const char *key)
{
	const char *s = odict_get_str(o, key);
	if (s)
		str_ncpy(dst, s, size);
}

void copy_u32(uint32_t *dst, const struct odict *o, const char *key)
{
	const struct odict_entry *e = odict_lookup(o, key);
	if (!e)
		return;
	// Values of another type, such as a text "30", are passed over without a warning and the
	// default stays; only a number that odict_get_u32 can't deliver as a uint32_t is logged below.
	if (e->type != ODICT_INT && e->type != ODICT_DOUBLE)
		return;
	uint32_t v;
	if (odict_get_u32(o, key, &v))
		*dst = v;
	else
		_warning("svilo: start option %s is not a whole number from 0"
			 " to %u, the default is kept\n", key, UINT32_MAX);
}

// Like copy_u32, but a number outside min to max also leaves *dst alone, without a warning; it
// isn't clamped to the nearer limit. A tx_prime of 11 with the range 1 to 10 keeps the default 1,
// not 10.
void copy_u32_in(uint32_t *dst, const struct odict *o, const char *key,
		 uint32_t min, uint32_t max)
{
	// Starts from the current value because copy_u32 may write nothing. The default itself may lie
	// outside the range: with sip_timeout_ms missing, v stays 0, fails the test against 100 to
	// 32000, and *dst keeps its 0.
	uint32_t v = *dst;
	copy_u32(&v, o, key);
	if (v >= min && v <= max)
		*dst = v;
}

void copy_bool(bool *dst, const struct odict *o, const char *key)
{
	(void)odict_get_bool(o, key, dst);
}

// Accepts 2 to 23 ASCII letters, digits and hyphens: "en-US" passes, "e" is too short and "en_US"
// fails on its underscore. The upper limit is what fits core_conf.language with its terminator, so
// an accepted tag is never cut. A null tag has length 0 and is refused.
bool language_ok(const char *tag)
{
	const size_t n = str_len(tag);
	if (n < 2 || n > 23)
		return false;
	for (size_t i = 0; i < n; i++) {
		const char c = tag[i];
		if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
		      (c >= '0' && c <= '9') || c == '-'))
			return false;
	}
	return true;
}

bool has_line_break(const char *s)
{
	return strpbrk(s, "\r\n") != nullptr;
}

} // namespace

bool core_language_ok(const char *tag)
{
	return language_ok(tag);
}

void core_conf_defaults(struct core_conf *cc)
{
	// Zero is a meaningful default for what isn't set below: texts are empty, DTX is off, and the
	// two SIP times stay 0, which core_conf_print takes as "leave to the SIP stack".
	memset(cc, 0, sizeof(*cc));
	str_ncpy(cc->user_agent, "Sulvan Ilo/" SVILO_VERSION,
		 sizeof(cc->user_agent));
	str_ncpy(cc->transports, "udp,tcp,tls", sizeof(cc->transports));
	str_ncpy(cc->audio_driver, "coreaudio", sizeof(cc->audio_driver));
	str_ncpy(cc->jbuf_type, "fixed", sizeof(cc->jbuf_type));
	str_ncpy(cc->jbuf_range, "80-250", sizeof(cc->jbuf_range));
	str_ncpy(cc->audio_buffer, "20-160", sizeof(cc->audio_buffer));
	cc->tx_prime = 1;
	cc->rtp_timeout = 30;
	str_ncpy(cc->log_level, "info", sizeof(cc->log_level));
	cc->opus_bitrate = 48000;
	cc->opus_packet_loss = 10;
	cc->opus_decoder_complexity = 7;
	cc->opus_fec = true;
	cc->adaptive = true;
	cc->opus_dred = true;
	cc->echo_cancel = true;
	cc->noise_suppression = true;
	cc->auto_gain = true;
}

// Decodes the optional "dns_servers" array in order. A missing key is success with a count of 0;
// one bad element fails the whole list. *count gets its final value only on success, so after an
// error it is 0 even though addrs may be partly filled. With addrs null the list is only checked,
// still against max.
int dns_servers_decode(const struct odict *obj, struct sa *addrs, size_t max,
		       size_t *count)
{
	if (!obj || !count)
		return EINVAL;
	*count = 0;

	const struct odict_entry *e = odict_lookup(obj, "dns_servers");
	if (!e)
		return 0;
	if (e->type != ODICT_ARRAY)
		return EINVAL;

	size_t n = 0;
	for (struct le *le = e->u.odict->lst.head; le; le = le->next) {
		const struct odict_entry *el = odict_entry_of(le);
		if (el->type != ODICT_STRING)
			return EINVAL;
		// Tested before the store, so addrs is never written past max: with max 4, the fifth
		// element arrives with n = 4 and ends in E2BIG.
		if (n >= max)
			return E2BIG;
		const char *s = el->u.str;
		struct sa sa;
		// Tries address with port first; a bare address fails that and is taken with the DNS port
		// 53.
		if (sa_decode(&sa, s, str_len(s)) &&
		    sa_set_str(&sa, s, 53))
			return EINVAL;
		if (addrs)
			addrs[n] = sa;
		++n;
	}
	*count = n;
	return 0;
}

// Overlays the options on a record that already holds the defaults. An error return leaves the
// fields read up to then changed, so the record isn't usable after a failure.
int core_conf_read(struct core_conf *cc, const struct odict *opts)
{
	if (!cc || !opts)
		return EINVAL;

	copy_text(cc->user_agent, sizeof(cc->user_agent), opts, "user_agent");
	copy_text(cc->sip_listen, sizeof(cc->sip_listen), opts, "sip_listen");
	copy_text(cc->net_interface, sizeof(cc->net_interface), opts,
		  "net_interface");
	copy_text(cc->transports, sizeof(cc->transports), opts, "transports");
	/* Shorter than the SIP stack's own 32 s: for tests of a server
	 * that stopped answering. */
	copy_u32_in(&cc->sip_timeout_ms, opts, "sip_timeout_ms", 100, 32000);
	/* Keep-alives more often than the usual 25 s: for tests of a
	 * registrar that closes idle connections. */
	copy_u32_in(&cc->sip_keepalive_ms, opts, "sip_keepalive_ms", 100,
		    25000);

	struct sa dns[CORE_DNS_MAX];
	size_t dnsc = 0;
	// Decoded into a local array first, so no server is stored unless the whole list is valid. The
	// stored texts are printed from the decoded addresses, always with a port.
	int err = dns_servers_decode(opts, dns, CORE_DNS_MAX, &dnsc);
	if (err)
		return err;
	for (size_t i = 0; i < dnsc; i++)
		re_snprintf(cc->dns_servers[i], sizeof(cc->dns_servers[i]),
			    "%J", &dns[i]);

	const struct odict *audio = odict_get_obj(opts, "audio");
	if (audio) {
		copy_text(cc->audio_driver, sizeof(cc->audio_driver), audio,
			  "driver");
		const char *src = odict_get_str(audio, "source");
		const char *play = odict_get_str(audio, "player");
		// Overlong names are refused before the copy rather than shortened, since a cut name would
		// denote another device. A name of 127 characters passes, 128 fails; a missing one counts
		// as length 0.
		if (str_len(src) > CORE_AUDIO_NAME_MAX ||
		    str_len(play) > CORE_AUDIO_NAME_MAX) {
			_warning("svilo: audio source or player name longer than"
				 " %zu characters\n",
				 (size_t)CORE_AUDIO_NAME_MAX);
			return EINVAL;
		}
		copy_text(cc->audio_source, sizeof(cc->audio_source), audio,
			  "source");
		copy_text(cc->audio_player, sizeof(cc->audio_player), audio,
			  "player");
		copy_text(cc->audio_buffer, sizeof(cc->audio_buffer), audio,
			  "buffer_ms");
		copy_u32_in(&cc->tx_prime, audio, "tx_prime", 1, 10);
		copy_u32_in(&cc->rtp_timeout, audio, "rtp_timeout", 0, 3600);

		const struct odict *jb = odict_get_obj(audio, "jitter_buffer");
		if (jb) {
			copy_text(cc->jbuf_type, sizeof(cc->jbuf_type), jb,
				  "type");
			copy_text(cc->jbuf_range, sizeof(cc->jbuf_range), jb,
				  "ms");
			copy_u32(&cc->rx_min_ms, jb, "min_ms");
			copy_u32(&cc->rx_max_ms, jb, "max_ms");
			copy_u32(&cc->rx_start_ms, jb, "start_ms");
		}

		const struct odict *opus = odict_get_obj(audio, "opus");
		if (opus) {
			copy_u32(&cc->opus_bitrate, opus, "bitrate");
			copy_u32(&cc->opus_packet_loss, opus, "packet_loss");
			copy_u32(&cc->opus_decoder_complexity, opus,
				 "decoder_complexity");
			copy_u32(&cc->opus_dred_ms, opus, "dred_ms");
			copy_bool(&cc->opus_fec, opus, "fec");
			copy_bool(&cc->opus_dtx, opus, "dtx");
			copy_bool(&cc->opus_dred, opus, "dred");
		}

		/* File playback stands in for a microphone: nothing to cancel
		 * or tune unless the options ask for it. */
		if (!str_casecmp(cc->audio_driver, "aufile")) {
			cc->echo_cancel = false;
			cc->noise_suppression = false;
			cc->auto_gain = false;
		}
		// Read after the aufile branch so that an explicit option wins: aufile with "echo_cancel"
		// true ends with echo cancelling on and the other two off.
		copy_bool(&cc->echo_cancel, audio, "echo_cancel");
		copy_bool(&cc->noise_suppression, audio, "noise_suppression");
		copy_bool(&cc->auto_gain, audio, "auto_gain");
	}

	copy_text(cc->ca_file, sizeof(cc->ca_file), opts, "ca_file");
	copy_text(cc->log_level, sizeof(cc->log_level), opts, "log_level");
	copy_text(cc->data_dir, sizeof(cc->data_dir), opts, "data_dir");
	copy_text(cc->machine_id, sizeof(cc->machine_id), opts, "machine_id");

	const char *lang = odict_get_str(opts, "language");
	// An unacceptable tag isn't an error: the language stays as it was, empty after the defaults.
	if (lang && language_ok(lang))
		str_ncpy(cc->language, lang, sizeof(cc->language));

	copy_u32(&cc->stats_interval, opts, "stats_interval");
	copy_bool(&cc->adaptive, opts, "adaptive");

	return 0;
}

void core_conf_drop_unusable_cafile(struct core_conf *cc)
{
	if (!str_isset(cc->ca_file))
		return;
	cc->ca_file_err = net_trust_keep(cc->ca_file);
}

// Has to pass before core_conf_print, which writes one setting per line: a jbuf_range of "80-250"
// followed by a line break and "rtp_timeout 0" would become two settings. The DNS servers need no
// check, being printed from decoded addresses.
int core_conf_check(const struct core_conf *cc)
{
	const char *texts[] = {
		cc->user_agent, cc->sip_listen, cc->net_interface,
		cc->transports, cc->audio_driver, cc->audio_source,
		cc->audio_player, cc->jbuf_type, cc->jbuf_range,
		cc->audio_buffer, cc->ca_file, cc->data_dir,
	};
	for (const char *t : texts)
		if (has_line_break(t))
			return EINVAL;
	return 0;
}

namespace {

/* A printer that passes text on until the first error and then keeps
 * that error: a run of prints reports it as it was, not a combination of
 * error codes. */
struct first_error {
	struct re_printf *pf;
	int err;
};

int first_error_vph(const char *p, size_t size, void *arg)
{
	struct first_error *f = (struct first_error *)arg;
	// After the first failure nothing more reaches the real printer, and each later call returns
	// that same error.
	if (!f->err)
		f->err = f->pf->vph(p, size, f->pf->arg);
	return f->err;
}

} // namespace

// Writes the settings through the first_error printer, which is why the single results are
// dropped. Some values change on the way: the jitter buffer type "neteq" is printed as "off", the
// alert device is the player, and opus_dred_ms is divided by 10 without rounding, so 105 gives 10.
int core_conf_print(struct re_printf *pf, const struct core_conf *cc)
{
	static const char *const modules[] = {
		"opus", "g711", "auconv", "auresamp", "aufile", "stun", "turn",
		"ice", "srtp", "dtls_srtp", "mixminus", "ausine", "mwi",
	};
	struct first_error first = {pf, 0};
	struct re_printf out = {first_error_vph, &first};

	if (str_isset(cc->sip_listen))
		(void)re_hprintf(&out, "sip_listen %s\n", cc->sip_listen);
	(void)re_hprintf(&out, "sip_transports %s\n", cc->transports);
	if (cc->sip_timeout_ms)
		(void)re_hprintf(&out, "sip_trans_timeout %u\n",
				 cc->sip_timeout_ms);
	if (cc->sip_keepalive_ms)
		(void)re_hprintf(&out, "sip_keepalive_interval %u\n",
				 cc->sip_keepalive_ms);
	if (str_isset(cc->net_interface))
		(void)re_hprintf(&out, "net_interface %s\n", cc->net_interface);
	// Slots without a server are empty texts and give no line.
	for (const auto &dns : cc->dns_servers)
		if (str_isset(dns))
			(void)re_hprintf(&out, "dns_server %s\n", dns);
	(void)re_hprintf(&out, "sip_verify_server yes\n"
			 "call_max_calls 8\n"
			 "call_hold_other_calls yes\n");
	(void)re_hprintf(&out, "audio_player %s,%H\n", cc->audio_driver,
			 conf_value_print, cc->audio_player);
	(void)re_hprintf(&out, "audio_source %s,%H\n", cc->audio_driver,
			 conf_value_print, cc->audio_source);
	(void)re_hprintf(&out, "audio_alert %s,%H\n", cc->audio_driver,
			 conf_value_print, cc->audio_player);
	(void)re_hprintf(&out, "audio_path /nonexistent\n");
	(void)re_hprintf(&out, "audio_jitter_buffer_type %s\n",
			 str_casecmp(cc->jbuf_type, "neteq") ? cc->jbuf_type
							      : "off");
	(void)re_hprintf(&out, "audio_jitter_buffer_ms %s\n", cc->jbuf_range);
	(void)re_hprintf(&out, "audio_buffer %s\n", cc->audio_buffer);
	(void)re_hprintf(&out, "audio_tx_prime %u\n", cc->tx_prime);
	(void)re_hprintf(&out, "rtp_stats yes\n");
	(void)re_hprintf(&out, "rtp_timeout %u\n", cc->rtp_timeout);
	(void)re_hprintf(&out, "opus_application voip\n"
			 "opus_stereo no\n"
			 "opus_sprop_stereo no\n");
	(void)re_hprintf(&out, "opus_bitrate %u\n", cc->opus_bitrate);
	(void)re_hprintf(&out, "opus_inbandfec %s\n", cc->opus_fec ? "yes" : "no");
	(void)re_hprintf(&out, "opus_packet_loss %u\n", cc->opus_packet_loss);
	(void)re_hprintf(&out, "opus_dtx %s\n", cc->opus_dtx ? "yes" : "no");
	(void)re_hprintf(&out, "opus_decoder_complexity %u\n",
			 cc->opus_decoder_complexity);
	(void)re_hprintf(&out, "opus_dred_duration %u\n", cc->opus_dred_ms / 10);
	for (const char *m : modules)
		(void)re_hprintf(&out, "module %s%s\n", m, ".so");
	// The aufile module is already in the list above, and echoloop gets no module line; another
	// driver adds its own, such as "module coreaudio.so".
	if (str_casecmp(cc->audio_driver, "aufile") &&
	    str_casecmp(cc->audio_driver, "echoloop"))
		(void)re_hprintf(&out, "module %s%s\n", cc->audio_driver, ".so");

	return first.err;
}
