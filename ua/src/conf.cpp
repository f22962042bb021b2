// The configuration text and the record parsed from it. The text stays
// loaded as the current configuration object, from which modules read
// their own keys and the module loader its module lines.
#include "conf.h"
#include "log.h"
#include "module.h"
#include "svua.h"

/* Only the pixel formats of librem: its audio header has a sample-format
 * enum of its own. */
extern "C" {
#include <rem_vid.h>
}

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns configuration text into one engine-wide record and offers the small parsers used on single
// values. conf_configure_buf replaces the text object, resets the record to the table below and
// runs one parse step per section; conf_config then hands out that record, and conf_modules needs
// the text to be loaded already. A key that is absent mostly leaves its field at the default, and
// fields the table doesn't name start as zero or empty. Only a zero audio buffer makes the section
// parsing fail; other bad values are skipped or replaced, some with a warning. The record and the
// text object are plain globals without a lock.
const struct config config_default = {
	.sip = {
		.transports = 0,
		.transp = SIP_TRANSP_UDP,
		.verify_server = true,
		.verify_client = false,
		.tls_resume = TLS_RESUMPTION_ALL,
		.tos = 160,
		.reg_filt = 0,
		.trans_timeout = 0,
		.keepalive_interval = 0,
	},
	.call = {
		.local_timeout = 120,
		.max_calls = 4,
		.hold_other_calls = true,
		.accept = false,
	},
	.audio = {
		.audio_path = "/usr/local/share/svua",
		.src_fmt = SAMPFMT_S16LE,
		.play_fmt = SAMPFMT_S16LE,
		.enc_fmt = SAMPFMT_S16LE,
		.dec_fmt = SAMPFMT_S16LE,
		.buffer = {20, 160},
		.telev_pt = 101,
		.txprime = 1,
	},
	.video = {
		.width = 640,
		.height = 480,
		.bitrate = 1000000,
		.fps = 30,
		.fullscreen = true,
		.enc_fmt = VID_FMT_YUV420P,
	},
	.avt = {
		.rtp_tos = 184,
		.rtpv_tos = 136,
		.rtp_ports = {1024, 49152},
		.rtp_bw = {0, 0},
		.rtcp_mux = false,
		.audio = {JBUF_FIXED, {100, 200}, 50},
		.video = {JBUF_FIXED, {100, 200}, 250},
		.rxmode = RECEIVE_MODE_MAIN,
	},
	.net = {
		.af = AF_UNSPEC,
		.use_linklocal = true,
		.use_getaddrinfo = false,
	},
};

// conf_config returns the address of this one object, so a pointer to it stays valid across a new
// start while the contents change underneath.
struct config core_config = config_default;
// An owned reference: conf_configure_buf and conf_close release it and store what mem_deref
// returns, NULL, so no stale pointer is left behind.
struct conf *conf_obj;

/* A whole value of decimal digits that fits 32 bits. */
int pl_u32_strict(const struct pl *pl, uint32_t *num)
{
	// Wider than the result, so that the range check can come after the multiplication. v is at
	// most 4294967295 before each digit, and ten times that plus 9 still fits 64 bits.
	// "4294967296" is refused at its last digit; num is written only on success.
	uint64_t v = 0;

	if (!pl->l)
		return EINVAL;
	for (size_t i = 0; i < pl->l; i++) {
		const char c = pl->p[i];
		if (c < '0' || c > '9')
			return EINVAL;
		v = v * 10 + (uint64_t)(c - '0');
		if (v > UINT32_MAX)
			return EINVAL;
	}
	*num = (uint32_t)v;
	return 0;
}

/* Splits "a<sep>b" at the first separator; both parts may be empty. */
bool pl_split(const struct pl *pl, char sep, struct pl *a, struct pl *b)
{
	// For "100-200" and '-', a covers 3 characters and b gets 7 - 3 - 1 = 3. Both point into the
	// memory of pl and have no terminator. Later separators stay in b.
	const char *s = (const char *)memchr(pl->p, sep, pl->l);
	if (!s)
		return false;
	a->p = pl->p;
	a->l = (size_t)(s - pl->p);
	b->p = s + 1;
	b->l = pl->l - a->l - 1;
	return true;
}

void conf_get_u8(const struct conf *conf, const char *name, uint8_t *num)
{
	uint32_t v;
	if (!conf_get_u32(conf, name, &v))
		*num = (uint8_t)v;
}

/* The transport is listed when its name occurs in the value, in any
 * case, and every occurrence ends at a comma or at the end: "wss" does
 * not list "ws". */
bool transp_listed(const struct pl *val, const char *name)
{
	const size_t n = strlen(name);
	bool found = false;

	for (size_t i = 0; i + n <= val->l; i++) {
		if (strncasecmp(val->p + i, name, n))
			continue;
		if (i + n < val->l && val->p[i + n] != ',')
			return false;
		found = true;
	}
	return found;
}

void conf_get_transports(const struct conf *conf, const char *name,
			 uint32_t *mask)
{
	// A key that is present replaces the whole mask: the bit of each transport is set or cleared
	// according to the list. Without the key the mask stays as it was.
	struct pl val;
	if (conf_get(conf, name, &val))
		return;
	for (int tp = SIP_TRANSP_UDP; tp < SIP_TRANSPC; tp++)
		u32mask_enable(mask, (uint8_t)tp,
			       transp_listed(&val,
					     sip_transp_name((enum sip_transp)tp)));
}

void conf_get_tls_resume(const struct conf *conf, uint32_t *mode)
{
	// Unlike the getters that keep the old value, this one writes its default first, so a missing
	// key or an unknown word both end as TLS_RESUMPTION_ALL, without a warning.
	struct pl val;
	*mode = TLS_RESUMPTION_ALL;
	if (conf_get(conf, "sip_tls_resumption", &val))
		return;
	if (!pl_strcmp(&val, "none"))
		*mode = TLS_RESUMPTION_NONE;
	else if (!pl_strcmp(&val, "ids"))
		*mode = TLS_RESUMPTION_IDS;
	else if (!pl_strcmp(&val, "tickets"))
		*mode = TLS_RESUMPTION_TICKETS;
}

void conf_get_trans_def(const struct conf *conf, uint32_t *transp)
{
	// Names are compared without regard to case. A name that matches no transport leaves the
	// default in place silently.
	struct pl val;
	if (conf_get(conf, "sip_trans_def", &val))
		return;
	for (int tp = SIP_TRANSP_UDP; tp < SIP_TRANSPC; tp++) {
		if (!pl_strcasecmp(&val, sip_transp_name((enum sip_transp)tp))) {
			*transp = (uint32_t)tp;
			return;
		}
	}
}

void conf_get_aufmt(const struct conf *conf, const char *name, int *fmt)
{
	// Two spellings lead to the same 16-bit format. The comparison is case-sensitive, and an
	// unknown name leaves fmt unchanged after a warning.
	static const struct {
		const char *name;
		enum sample_fmt fmt;
	} fmts[] = {
		{"s16", SAMPFMT_S16LE},
		{"s16le", SAMPFMT_S16LE},
		{"float", SAMPFMT_FLOAT},
		{"s24_3le", SAMPFMT_S24_3LE},
	};
	struct pl val;

	if (conf_get(conf, name, &val))
		return;
	for (const auto &f : fmts) {
		if (!pl_strcmp(&val, f.name)) {
			*fmt = f.fmt;
			return;
		}
	}
	_warning("config: %s: sample format not supported (%r)\n", name, &val);
}

void conf_get_vidfmt(const struct conf *conf, const char *name, int *fmt)
{
	struct pl val;

	if (conf_get(conf, name, &val))
		return;
	// The loop index is itself the enum value, so the names come from librem and no table has to
	// be kept in step here.
	for (int i = 0; i < VID_FMT_N; i++) {
		if (!pl_strcmp(&val, vidfmt_name((enum vidfmt)i))) {
			*fmt = i;
			return;
		}
	}
	_warning("config: %s: pixel format not supported (%r)\n", name, &val);
}

// Context for dns_server_handler, so that one handler serves both the dns_server and the
// dns_fallback lines.
struct dns_apply {
	struct config_net *net;
	bool fallback;
};

int dns_server_handler(const struct pl *val, void *arg)
{
	const struct dns_apply *da = (const struct dns_apply *)arg;
	struct config_net *net = da->net;

	// Both keys fill the same array of four and share nsc. With three dns_server lines and two
	// dns_fallback lines, the second fallback finds nsc at 4 and is refused.
	if (net->nsc >= std::size(net->nsv)) {
		_warning("config: too many DNS nameservers (max %zu)\n",
			 std::size(net->nsv));
		return EOVERFLOW;
	}
	int err = pl_strcpy(val, net->nsv[net->nsc].addr,
			    sizeof(net->nsv[0].addr));
	if (err) {
		_warning("config: dns_server: could not copy string (%r)\n",
			 val);
		return err;
	}
	// The count goes up only after the address was copied, so a slot whose copy failed is used
	// again by the next server.
	net->nsv[net->nsc].fallback = da->fallback;
	++net->nsc;
	return 0;
}

void parse_sip(struct config_sip *sip, const struct conf *conf)
{
	(void)conf_get_str(conf, "sip_listen", sip->local, sizeof(sip->local));
	(void)conf_get_str(conf, "sip_certificate", sip->cert,
			   sizeof(sip->cert));
	// Set here as well as in the defaults, because config_parse_conf accepts a record from any
	// caller. The order matters: true first, then false when no CA is configured, and last the
	// explicit sip_verify_server key, which overrides both.
	sip->verify_server = true;
	(void)conf_get_str(conf, "sip_cafile", sip->cafile,
			   sizeof(sip->cafile));
	(void)conf_get_str(conf, "sip_capath", sip->capath,
			   sizeof(sip->capath));
	conf_get_transports(conf, "sip_transports", &sip->transports);

	/* Without a CA there is nothing to verify a server against. */
	if (!str_isset(sip->cafile) && !str_isset(sip->capath))
		sip->verify_server = false;

	(void)conf_get_bool(conf, "sip_verify_server", &sip->verify_server);
	(void)conf_get_bool(conf, "sip_verify_client", &sip->verify_client);
	conf_get_tls_resume(conf, &sip->tls_resume);
	conf_get_trans_def(conf, &sip->transp);
	conf_get_u8(conf, "sip_tos", &sip->tos);
	conf_get_transports(conf, "filter_registrar", &sip->reg_filt);
	(void)conf_get_u32(conf, "sip_trans_timeout", &sip->trans_timeout);
	(void)conf_get_u32(conf, "sip_keepalive_interval",
			   &sip->keepalive_interval);
}

void parse_call(struct config_call *call, const struct conf *conf)
{
	(void)conf_get_u32(conf, "call_local_timeout", &call->local_timeout);
	(void)conf_get_u32(conf, "call_max_calls", &call->max_calls);
	(void)conf_get_bool(conf, "call_hold_other_calls",
			    &call->hold_other_calls);
	(void)conf_get_bool(conf, "call_accept", &call->accept);
}

int parse_audio(struct config_audio *au, const struct conf *conf)
{
	(void)conf_get_str(conf, "audio_path", au->audio_path,
			   sizeof(au->audio_path));
	(void)conf_get_csv(conf, "audio_player", au->play_mod,
			   sizeof(au->play_mod), au->play_dev,
			   sizeof(au->play_dev));
	(void)conf_get_csv(conf, "audio_source", au->src_mod,
			   sizeof(au->src_mod), au->src_dev,
			   sizeof(au->src_dev));
	(void)conf_get_csv(conf, "audio_alert", au->alert_mod,
			   sizeof(au->alert_mod), au->alert_dev,
			   sizeof(au->alert_dev));
	(void)conf_get_u32(conf, "ausrc_srate", &au->srate_src);
	(void)conf_get_u32(conf, "auplay_srate", &au->srate_play);
	(void)conf_get_u32(conf, "ausrc_channels", &au->channels_src);
	(void)conf_get_u32(conf, "auplay_channels", &au->channels_play);
	(void)conf_get_bool(conf, "audio_level", &au->level);
	conf_get_aufmt(conf, "ausrc_format", &au->src_fmt);
	conf_get_aufmt(conf, "auplay_format", &au->play_fmt);
	conf_get_aufmt(conf, "auenc_format", &au->enc_fmt);
	conf_get_aufmt(conf, "audec_format", &au->dec_fmt);
	(void)conf_get_range(conf, "audio_buffer", &au->buffer);

	// conf_get_range turns a single "0" into 0-0, so this catches that as well as "0-160". The
	// error ends config_parse_conf before the video, media and network sections are read.
	if (!au->buffer.min || !au->buffer.max) {
		_warning("config: audio_buffer cannot be zero\n");
		return EINVAL;
	}

	(void)conf_get_u32(conf, "audio_telev_pt", &au->telev_pt);
	(void)conf_get_u32(conf, "audio_tx_prime", &au->txprime);
	// A value out of range falls back to 1 and isn't cut to the nearest limit: 11 becomes 1, not
	// 10.
	if (au->txprime < 1 || au->txprime > 10)
		au->txprime = 1;

	return 0;
}

void parse_video(struct config_video *vid, const struct conf *conf)
{
	// Read into a local first, so that width and height change together or not at all.
	struct vidsz_conf size;

	(void)conf_get_csv(conf, "video_source", vid->src_mod,
			   sizeof(vid->src_mod), vid->src_dev,
			   sizeof(vid->src_dev));
	(void)conf_get_csv(conf, "video_display", vid->disp_mod,
			   sizeof(vid->disp_mod), vid->disp_dev,
			   sizeof(vid->disp_dev));
	if (!conf_get_vidsz(conf, "video_size", &size)) {
		vid->width = size.w;
		vid->height = size.h;
	}
	(void)conf_get_u32(conf, "video_bitrate", &vid->bitrate);
	(void)conf_get_u32(conf, "video_sendrate", &vid->send_bitrate);
	(void)conf_get_u32(conf, "video_burst_bits", &vid->burst_bits);
	(void)conf_get_float(conf, "video_fps", &vid->fps);
	(void)conf_get_bool(conf, "video_fullscreen", &vid->fullscreen);
	conf_get_vidfmt(conf, "videnc_format", &vid->enc_fmt);
}

void parse_jbuf(struct config_jbuf *jb, const struct conf *conf,
		const char *type_key, const char *ms_key, const char *size_key)
{
	struct pl val;

	// An unknown type name still sets the field, since conf_get_jbuf_type answers JBUF_FIXED for
	// it.
	if (!conf_get(conf, type_key, &val))
		jb->jbtype = conf_get_jbuf_type(&val);
	(void)conf_get_range(conf, ms_key, &jb->jbuf_del);
	(void)conf_get_u32(conf, size_key, &jb->jbuf_sz);
}

void parse_avt(struct config_avt *avt, const struct conf *conf)
{
	struct pl val;

	conf_get_u8(conf, "rtp_tos", &avt->rtp_tos);
	conf_get_u8(conf, "rtp_video_tos", &avt->rtpv_tos);
	(void)conf_get_range(conf, "rtp_ports", &avt->rtp_ports);
	// Scaled only when the key was read, so a value already in the record isn't multiplied again:
	// "64-128" is stored as 64000 and 128000.
	if (!conf_get_range(conf, "rtp_bandwidth", &avt->rtp_bw)) {
		avt->rtp_bw.min *= 1000;
		avt->rtp_bw.max *= 1000;
	}

	// The two old keys are only looked up to warn about them; their values are not used.
	if (!conf_get(conf, "audio_jitter_buffer_delay", &val))
		_warning("config: audio_jitter_buffer_delay is deprecated, use"
			 " audio_jitter_buffer_ms and"
			 " audio_jitter_buffer_size\n");
	if (!conf_get(conf, "video_jitter_buffer_delay", &val))
		_warning("config: video_jitter_buffer_delay is deprecated, use"
			 " video_jitter_buffer_ms and"
			 " video_jitter_buffer_size\n");

	parse_jbuf(&avt->audio, conf, "audio_jitter_buffer_type",
		   "audio_jitter_buffer_ms", "audio_jitter_buffer_size");
	parse_jbuf(&avt->video, conf, "video_jitter_buffer_type",
		   "video_jitter_buffer_ms", "video_jitter_buffer_size");
	(void)conf_get_bool(conf, "rtp_stats", &avt->rtp_stats);
	(void)conf_get_u32(conf, "rtp_timeout", &avt->rtp_timeout);
	(void)conf_get_bool(conf, "avt_bundle", &avt->bundle);

	if (!conf_get(conf, "rtp_rxmode", &val)) {
		if (!pl_strcmp(&val, "thread")) {
			avt->rxmode = RECEIVE_MODE_THREAD;
		}
		else {
			// Anything but "thread" selects the main mode; the warning is left out for "main"
			// itself, which is a valid choice.
			if (pl_strcmp(&val, "main"))
				_warning("rtp_rxmode %r is not supported\n",
					 &val);
			avt->rxmode = RECEIVE_MODE_MAIN;
		}
	}
}

void parse_net(struct config_net *net, const struct conf *conf)
{
	// Servers are applied before fallbacks, so they take the shared slots first.
	struct dns_apply servers = {net, false};
	struct dns_apply fallbacks = {net, true};
	struct pl val;

	/* Too many servers end that key's lines only; the rest goes on. */
	(void)conf_apply(conf, "dns_server", dns_server_handler, &servers);
	(void)conf_apply(conf, "dns_fallback", dns_server_handler, &fallbacks);
	(void)conf_get_bool(conf, "dns_getaddrinfo", &net->use_getaddrinfo);
	(void)conf_get_str(conf, "net_interface", net->ifname,
			   sizeof(net->ifname));

	if (!conf_get(conf, "net_af", &val)) {
		if (!pl_strcmp(&val, "ipv4"))
			net->af = AF_INET;
		else if (!pl_strcmp(&val, "ipv6"))
			net->af = AF_INET6;
		else
			_warning("unsupported af (%r)\n", &val);
	}
}

void print_populated(const char *what, uint32_t count)
{
	_info("Populated %u %s%s\n", count, what, count == 1 ? "" : "s");
}

} // namespace

int conf_configure_buf(const uint8_t *buf, size_t sz)
{
	// Checked before anything is released: an empty text leaves the earlier object and record as
	// they were.
	if (!buf || !sz)
		return EINVAL;

	conf_obj = (struct conf *)mem_deref(conf_obj);
	int err = conf_alloc_buf(&conf_obj, buf, sz);
	if (err)
		return err;

	/* Each start parses into the defaults, so nothing of an earlier
	 * start (its DNS servers, its listen address) carries over. */
	core_config = config_default;
	return config_parse_conf(&core_config, conf_obj);
}

int config_parse_conf(struct config *cfg, const struct conf *conf)
{
	if (!cfg || !conf)
		return EINVAL;

	parse_sip(&cfg->sip, conf);
	parse_call(&cfg->call, conf);
	// The one section that can fail. On an error the sections before it are already stored in cfg,
	// while video, avt and net keep what the caller put there.
	int err = parse_audio(&cfg->audio, conf);
	if (err)
		return err;
	parse_video(&cfg->video, conf);
	parse_avt(&cfg->avt, conf);
	parse_net(&cfg->net, conf);
	return 0;
}

struct config *conf_config(void)
{
	return &core_config;
}

struct conf *conf_cur(void)
{
	if (!conf_obj)
		_warning("conf: no config object\n");
	return conf_obj;
}

int conf_modules(void)
{
	// The lists are counted after this call, so that the numbers include what the modules
	// registered while loading.
	int err = module_init(conf_cur());
	if (err) {
		_warning("conf: configure module parse error (%m)\n", err);
		return err;
	}

	print_populated("audio codec", list_count(svua_aucodecl()));
	print_populated("audio filter", list_count(svua_aufiltl()));
	print_populated("video codec", list_count(svua_vidcodecl()));
	print_populated("video filter", list_count(svua_vidfiltl()));
	return 0;
}

void conf_close(void)
{
	// Only the text goes; the parsed record stays readable through conf_config. A second call
	// finds NULL and does nothing.
	conf_obj = (struct conf *)mem_deref(conf_obj);
}

int conf_loadfile(struct mbuf **mbp, const char *filename)
{
	if (!mbp || !filename)
		return EINVAL;

	const int fd = open(filename, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return fs_errno();

	struct mbuf *mb = mbuf_alloc(1024);
	// A failed allocation skips the loop but still passes the close below, so the descriptor is
	// released on every path.
	int err = mb ? 0 : ENOMEM;
	while (!err) {
		uint8_t chunk[1024];
		const ssize_t n = read(fd, chunk, sizeof(chunk));
		// A read interrupted by a signal is no failure and is tried again.
		if (n < 0 && errno == EINTR)
			continue;
		// The error is taken at once, because close may overwrite errno.
		if (n < 0)
			err = fs_errno();
		else if (n == 0)
			break;
		else
			err = mbuf_write_mem(mb, chunk, (size_t)n);
	}
	(void)close(fd);

	if (err) {
		mem_deref(mb);
		return err;
	}
	// Writing moved the position to the end; the caller, who now owns the buffer, is to read from
	// the start.
	mb->pos = 0;
	*mbp = mb;
	return 0;
}

int conf_get_range(const struct conf *conf, const char *name,
		   struct range *rng)
{
	struct pl val, lo, hi;
	uint32_t min, max;

	if (!rng)
		return EINVAL;
	int err = conf_get(conf, name, &val);
	if (err)
		return err;

	// "100-200" gives both limits. If either half is not a number, as in "5-", control falls
	// through to the single-number parse, which then refuses the '-'.
	if (pl_split(&val, '-', &lo, &hi) && !pl_u32_strict(&lo, &min) &&
	    !pl_u32_strict(&hi, &max)) {
		rng->min = min;
		rng->max = max;
		if (min > max) {
			_warning("conf: %s: invalid range (%u - %u)\n", name,
				 rng->min, rng->max);
			return EINVAL;
		}
		return 0;
	}

	err = pl_u32_strict(&val, &min);
	if (err) {
		_warning("conf: %s: could not parse range: (%r)\n", name, &val);
		return err;
	}
	// A single number is a range of one value: "50" becomes 50-50.
	rng->min = rng->max = min;
	return 0;
}

namespace {

bool value_escaped(char c)
{
	// Without the cast, bytes from 0x80 up would be negative where char is signed and count as
	// control characters; this way UTF-8 text passes unchanged.
	return (unsigned char)c <= ' ' || c == '%' || c == 0x7f;
}

int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	// Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66), which gives 15.
	c = (char)(c | 0x20);
	return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* Copies a value, turning each %XX back into its byte; a '%' without two
 * hex digits stays as it is. ENOMEM when it does not fit. */
int value_unescape(const struct pl *pl, char *str, size_t sz)
{
	if (!sz)
		return ENOMEM;
	size_t n = 0;
	for (size_t i = 0; i < pl->l; i++) {
		char c = pl->p[i];
		// Both digits must lie inside the value, which has no terminator. "%20" has length 3, so 0
		// + 2 < 3 holds, hi is 2, lo is 0 and the result is a blank; the '%' ending "100%" is
		// copied as it is.
		const int hi = c == '%' && i + 2 < pl->l
			? hex_digit(pl->p[i + 1]) : -1;
		const int lo = hi >= 0 ? hex_digit(pl->p[i + 2]) : -1;
		if (lo >= 0) {
			c = (char)(hi << 4 | lo);
			i += 2;
		}
		// Keeps one byte for the terminator: a buffer of 4 takes 3 characters.
		if (n + 1 >= sz)
			return ENOMEM;
		str[n++] = c;
	}
	str[n] = '\0';
	return 0;
}

} // namespace

int conf_value_print(struct re_printf *pf, const char *value)
{
	int err = 0;
	// The reverse of value_unescape: "USB Mic" prints as "USB%20Mic", and '%' itself as "%25", so
	// that reading it back yields the same text. NULL prints nothing.
	for (const char *p = value ? value : ""; *p && !err; p++) {
		if (value_escaped(*p))
			err = re_hprintf(pf, "%%%02X", (unsigned char)*p);
		else
			err = re_hprintf(pf, "%c", *p);
	}
	return err;
}

int conf_get_csv(const struct conf *conf, const char *name,
		 char *str1, size_t sz1, char *str2, size_t sz2)
{
	struct pl val, mod, dev;

	if (!str1 || !str2)
		return EINVAL;
	int err = conf_get(conf, name, &val);
	if (err)
		return err;
	// The comma is required and the module name must not be empty. Only the first comma splits, so
	// the device part may contain more of them.
	if (!pl_split(&val, ',', &mod, &dev) || !mod.l)
		return EINVAL;

	err = pl_strcpy(&mod, str1, sz1);
	// An empty device part, as in "name,", leaves str2 untouched, so whatever the caller had there
	// stays.
	if (!err && dev.l)
		err = value_unescape(&dev, str2, sz2);
	return err;
}

int conf_get_vidsz(const struct conf *conf, const char *name,
		   struct vidsz_conf *sz)
{
	struct pl val, w, h;
	uint32_t wv, hv;

	if (!sz)
		return EINVAL;
	int err = conf_get(conf, name, &val);
	if (err)
		return err;
	if (!pl_split(&val, 'x', &w, &h) || pl_u32_strict(&w, &wv) ||
	    pl_u32_strict(&h, &hv))
		return EINVAL;
	// The lowest bit marks an odd number: 641x480 is refused. sz is written only after this check.
	if (wv & 1 || hv & 1) {
		_warning("conf: %s: should be multiple of 2 (%u x %u)\n", name,
			 wv, hv);
		return EINVAL;
	}
	sz->w = wv;
	sz->h = hv;
	return 0;
}

enum jbuf_type conf_get_jbuf_type(const struct pl *pl)
{
	if (!pl_strcasecmp(pl, "off"))
		return JBUF_OFF;
	if (!pl_strcasecmp(pl, "fixed"))
		return JBUF_FIXED;
	if (!pl_strcasecmp(pl, "adaptive"))
		return JBUF_ADAPTIVE;

	_warning("unsupported jitter buffer type (%r)\n", pl);
	return JBUF_FIXED;
}

void u32mask_enable(uint32_t *mask, uint8_t bit, bool enable)
{
	// Shifting a 32-bit value by 32 or more is undefined in C++, so higher bit numbers are ignored
	// here and read as not enabled in u32mask_enabled.
	if (!mask || bit > 31)
		return;
	if (enable)
		*mask |= 1u << bit;
	else
		*mask &= ~(1u << bit);
}

bool u32mask_enabled(uint32_t mask, uint8_t bit)
{
	return bit <= 31 && (mask & (1u << bit));
}
