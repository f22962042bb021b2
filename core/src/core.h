// The core's configuration record, its start options and the accessors
// through which the core's modules read them.
#pragma once

#include "compat.h"

enum {
	CORE_DNS_MAX = 4,
	CORE_AUDIO_NAME_MAX = 127,
};

struct core_conf {
	char user_agent[128];
	char sip_listen[64];
	char net_interface[64];
	char transports[32];
	uint32_t sip_timeout_ms;        /* 0: the SIP stack's own */
	uint32_t sip_keepalive_ms;      /* 0: the registration's own */
	char dns_servers[CORE_DNS_MAX][64];
	char audio_driver[32];
	char audio_source[256];
	char audio_player[256];
	char jbuf_type[16];
	char jbuf_range[32];
	char audio_buffer[32];
	uint32_t tx_prime;
	uint32_t rtp_timeout;
	uint32_t rx_min_ms;
	uint32_t rx_max_ms;
	uint32_t rx_start_ms;
	char ca_file[256];
	int ca_file_err;   /* why ca_file is left out; 0 when it is used */
	char log_level[16];
	char data_dir[512];
	char machine_id[64];
	char language[24];
	uint32_t stats_interval;
	uint32_t opus_bitrate;
	uint32_t opus_packet_loss;
	uint32_t opus_decoder_complexity;
	uint32_t opus_dred_ms;
	bool opus_fec;
	bool opus_dtx;
	bool adaptive;
	bool opus_dred;
	bool echo_cancel;
	bool noise_suppression;
	bool auto_gain;
};

/* Start options (coreconf.cpp). */
void core_conf_defaults(struct core_conf *cc);
int  core_conf_read(struct core_conf *cc, const struct odict *opts);
int  core_conf_check(const struct core_conf *cc);
bool core_language_ok(const char *tag);
/* Leaves out a CA file that can't be used (missing, no regular file,
 * larger than SVILO_CA_FILE_MAX, no certificate in it), noting why in
 * ca_file_err: the system's authorities alone are trusted, and the
 * provisioning client, whose servers the file was for, logs it. */
void core_conf_drop_unusable_cafile(struct core_conf *cc);
int  core_conf_print(struct re_printf *pf, const struct core_conf *cc);
int  dns_servers_decode(const struct odict *obj, struct sa *addrs, size_t max,
			size_t *count);

/* Accessors (core thread). */
const struct core_conf *core_conf_get(void);
const struct odict *core_config(void);
const char *core_data_dir(void);
const char *core_machine_id(void);
const char *core_language(void);
int  core_set_language(const char *tag);
const char *core_cafile(void);
/* The CA file of the start options that was left out (null when none
 * was), and in *err why. */
const char *core_cafile_left_out(int *err);
bool core_is_stopping(void);

/* Whether the caller may act as the core thread: it is the core thread,
 * or no core thread runs (unit tests drive the modules themselves). For
 * SV_ASSERT in the functions that the core thread alone may call. */
bool core_thread_is_current(void);
void core_shutdown(void);

/* Network changes (corenet.cpp). core_net_reread reads the local
 * addresses again and tells whether they changed; core_net_changed does
 * that, rebuilds the transports, registers the lines again and returns
 * the rebuild's result; core_net_start watches the addresses that wait
 * for their duplicate check (after the user agents started). */
bool core_net_reread(void);
int  core_net_changed(void);
void core_net_start(void);
void core_net_close(void);

/* Tuning (coretune.cpp). */
void core_audio_tune(void);
void core_jbuf_tune(void);
/* Both tunings follow the settings from here on (until the unfollow). */
void core_tune_follow(void);
void core_tune_unfollow(void);
