// The engine's configuration record and the configuration text it is
// parsed from. The core writes the text at start; the record is read by
// user agents, calls, media streams and audio objects.
#pragma once

#include "compat.h"

struct range {
	uint32_t min;
	uint32_t max;
};

static inline bool in_range(const struct range *rng, uint32_t val)
{
	return rng ? (val >= rng->min && val <= rng->max) : false;
}

enum jbuf_type {
	JBUF_OFF = 0,
	JBUF_FIXED,
	JBUF_ADAPTIVE,
};

enum rtp_receive_mode {
	RECEIVE_MODE_MAIN = 0,
	RECEIVE_MODE_THREAD,
};

enum tls_resume_mode {
	TLS_RESUMPTION_NONE = 0,
	TLS_RESUMPTION_IDS = 1,
	TLS_RESUMPTION_TICKETS = 2,
	TLS_RESUMPTION_ALL = 3,
};

struct vidsz_conf {
	unsigned w;
	unsigned h;
};

struct config_sip {
	char uuid[64];
	char local[64];
	char cert[256];
	char cafile[256];
	char capath[256];
	uint32_t transports;
	uint32_t transp;            /* enum sip_transp */
	bool verify_server;
	bool verify_client;
	uint32_t tls_resume;        /* enum tls_resume_mode */
	uint8_t tos;
	uint32_t reg_filt;
	/* ms without any answer after which a call's INVITE or a REGISTER
	 * fails as timed out; 0: the SIP stack's own time-out (64 x T1). */
	uint32_t trans_timeout;
	/* ms between keep-alives on a registration's TCP or TLS connection;
	 * 0: the usual interval. */
	uint32_t keepalive_interval;
};

struct config_call {
	uint32_t local_timeout;
	uint32_t max_calls;
	bool hold_other_calls;
	bool accept;
};

struct config_audio {
	char audio_path[256];
	char src_mod[16];
	char src_dev[128];
	char play_mod[16];
	char play_dev[128];
	char alert_mod[16];
	char alert_dev[128];
	uint32_t srate_play;
	uint32_t srate_src;
	uint32_t channels_play;
	uint32_t channels_src;
	bool level;
	int src_fmt;                /* enum sample_fmt */
	int play_fmt;
	int enc_fmt;
	int dec_fmt;
	struct range buffer;
	uint32_t telev_pt;
	uint32_t txprime;
};

struct config_video {
	char src_mod[16];
	char src_dev[128];
	char disp_mod[16];
	char disp_dev[128];
	unsigned width, height;
	uint32_t bitrate;
	uint32_t send_bitrate;
	uint32_t burst_bits;
	double fps;
	bool fullscreen;
	int enc_fmt;
};

struct config_jbuf {
	enum jbuf_type jbtype;
	struct range jbuf_del;
	uint32_t jbuf_sz;
};

struct config_avt {
	uint8_t rtp_tos;
	uint8_t rtpv_tos;
	struct range rtp_ports;
	struct range rtp_bw;
	bool rtcp_mux;
	struct config_jbuf audio;
	struct config_jbuf video;
	bool rtp_stats;
	uint32_t rtp_timeout;
	bool bundle;
	uint32_t rxmode;            /* enum rtp_receive_mode */
};

struct config_dns_server {
	char addr[64];
	bool fallback;
};

struct config_net {
	int af;
	char ifname[64];
	struct config_dns_server nsv[4];
	size_t nsc;
	bool use_linklocal;
	bool use_getaddrinfo;
};

struct config {
	struct config_sip sip;
	struct config_call call;
	struct config_audio audio;
	struct config_video video;
	struct config_avt avt;
	struct config_net net;
};

int conf_configure_buf(const uint8_t *buf, size_t sz);
int config_parse_conf(struct config *cfg, const struct conf *conf);
struct config *conf_config(void);
struct conf *conf_cur(void);
int conf_modules(void);
void conf_close(void);
int conf_loadfile(struct mbuf **mbp, const char *filename);

int conf_get_range(const struct conf *conf, const char *name,
		   struct range *rng);
/* "module,device": the device part may hold %XX escapes (as
 * conf_value_print writes them), so that it can carry blanks. */
int conf_get_csv(const struct conf *conf, const char *name,
		 char *str1, size_t sz1, char *str2, size_t sz2);
/* Prints a value for a configuration line: blanks, control characters
 * and '%' as %XX, so that the whole value is one word of the line. */
int conf_value_print(struct re_printf *pf, const char *value);
int conf_get_vidsz(const struct conf *conf, const char *name,
		   struct vidsz_conf *sz);
enum jbuf_type conf_get_jbuf_type(const struct pl *pl);

void u32mask_enable(uint32_t *mask, uint8_t bit, bool enable);
bool u32mask_enabled(uint32_t mask, uint8_t bit);
