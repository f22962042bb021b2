// The parts of the receive engine: decoders, packet buffer, delay manager
// and the signal processing of its playout.
#pragma once

#include "compat.h"

/* ---- decoders (svneteq_dec.cpp) ----------------------------------------- */

enum nq_codec {
	NQ_OPUS = 0,
	NQ_PCMU,
	NQ_PCMA,
};

/* Longest packet the engine takes, in samples of the codec's rate. */
enum { NQ_PKT_MAX = 5760 };

struct nq_dec;

/* One parsed frame of a payload: the FEC copy of the previous frame comes
 * before the packet's own frame. */
struct nq_frame {
	uint32_t ts;
	bool fec;
	uint32_t dur;   /* samples */
};

int      nq_codec_find(const char *name, enum nq_codec *codec);
uint32_t nq_codec_srate(enum nq_codec codec);
int      nq_dec_alloc(struct nq_dec **decp, enum nq_codec codec,
		      int32_t complexity);
enum nq_codec nq_dec_codec(const struct nq_dec *dec);
/* Splits a payload into frames (0, 1 or 2); EBADMSG for a payload the
 * codec can't read or that is longer than NQ_PKT_MAX. */
int      nq_dec_parse(struct nq_dec *dec, const uint8_t *p, size_t len,
		      uint32_t ts, struct nq_frame frv[2], size_t *frc);
/* Whether a payload is a discontinuous-transmission frame. */
bool     nq_dec_is_dtx(const struct nq_dec *dec, size_t len);
/* Decodes one frame into out (room for cap samples); the sample count, or
 * a negative value when the codec could not decode it. */
int      nq_dec_decode(struct nq_dec *dec, const uint8_t *p, size_t len,
		       bool fec, uint32_t dur, int16_t *out, size_t cap);
/* The codec's own concealment of n samples (n a multiple of 2.5 ms);
 * ENOTSUP when the codec has none, EIO when it fails. */
int      nq_dec_plc(struct nq_dec *dec, int16_t *out, size_t n);
bool     nq_dec_has_plc(const struct nq_dec *dec);
void     nq_dec_reset(struct nq_dec *dec);

/* ---- packet buffer (svneteq_pbuf.cpp) ----------------------------------- */

enum { NQ_PBUF_MAX = 200 };

struct nq_pkt {
	uint32_t ts;
	uint32_t dur;           /* samples */
	uint16_t seq;
	uint8_t pt;
	bool fec;               /* FEC copy of the frame at ts */
	bool dtx;
	uint64_t arrival_ms;
	uint8_t *data;          /* mem_ buffer, shared by a packet and the
				 * FEC frame taken from it */
	size_t len;
};

/* Ordered by timestamp (in wrap-around order), one entry per timestamp. */
struct nq_pbuf {
	struct nq_pkt pktv[NQ_PBUF_MAX];
	size_t n;
};

enum nq_put {
	NQ_PUT_ADDED = 0,
	NQ_PUT_REPLACED,   /* a primary took the place of its FEC frame */
	NQ_PUT_DUPLICATE,  /* refused: the timestamp is there already */
	NQ_PUT_FULL,       /* refused: no room */
};

/* Takes a reference to pkt->data when it keeps the packet. */
enum nq_put nq_pbuf_put(struct nq_pbuf *pb, const struct nq_pkt *pkt);
const struct nq_pkt *nq_pbuf_peek(const struct nq_pbuf *pb);
/* Removes the first entry; the caller owns its data reference. */
void     nq_pbuf_pop(struct nq_pbuf *pb, struct nq_pkt *pkt);
/* Drops entries that end at or before ts; how many primaries went. */
size_t   nq_pbuf_drop_before(struct nq_pbuf *pb, uint32_t ts);
/* Primaries in the buffer; all entries are released by flush. */
size_t   nq_pbuf_primaries(const struct nq_pbuf *pb);
void     nq_pbuf_flush(struct nq_pbuf *pb);
/* Samples from ts to the end of the last entry; 0 when empty. */
uint32_t nq_pbuf_span(const struct nq_pbuf *pb, uint32_t ts);

/* ---- delay manager (svneteq_delay.cpp) ---------------------------------- */

enum { NQ_DELAY_HIST = 256 };

struct nq_delay {
	int32_t min_ms;
	int32_t max_ms;
	int32_t start_ms;
	/* transit times (arrival minus media time, ms) of recent packets */
	double transitv[NQ_DELAY_HIST];
	uint64_t arrivalv[NQ_DELAY_HIST];
	size_t pos;
	size_t cnt;
	bool ts_known;
	uint32_t last_ts;
	int64_t ext_ts;          /* unwrapped timestamp of the last packet */
	int32_t target_ms;
	double filtered_ms;      /* playout delay, jitter removed */
	bool filtered_known;
};

void    nq_delay_init(struct nq_delay *d, int32_t min_ms, int32_t max_ms,
		      int32_t start_ms);
void    nq_delay_reset(struct nq_delay *d);
/* A packet arrived: returns its arrival delay (ms) relative to the
 * earliest-arriving packet of the recent history, and updates the target
 * for a packet duration of pkt_ms. */
double  nq_delay_arrival(struct nq_delay *d, uint32_t ts, uint32_t srate,
			 uint64_t arrival_ms, int32_t pkt_ms);
/* The packet that just arrived will start playing in level_ms: with its
 * arrival delay this gives the playout delay free of jitter. */
void    nq_delay_playout(struct nq_delay *d, double level_ms,
			 double arrival_delay_ms);
/* The playout was stretched by delta_ms (negative: shortened). */
void    nq_delay_shift(struct nq_delay *d, double delta_ms);
int32_t nq_delay_target(const struct nq_delay *d);
/* Whether a playout delay has been measured since the last reset. */
bool    nq_delay_known(const struct nq_delay *d);
double  nq_delay_filtered(const struct nq_delay *d);

/* ---- signal processing (svneteq_dsp.cpp) -------------------------------- */

/* Removes one pitch period from x[0..n) in place when the audio repeats
 * well enough (or is quiet); the samples removed, 0 when it does not. */
size_t nq_accelerate(int16_t *x, size_t n, uint32_t srate);
/* Inserts one pitch period into x[0..n) (room for n + srate/100); the
 * samples inserted, 0 when it does not. */
size_t nq_preemptive(int16_t *x, size_t n, uint32_t srate);

/* The engine's own concealment for codecs without one: the last pitch
 * period of the history repeated, fading out after 10 ms, silent after
 * 60 ms. */
enum { NQ_HIST_MAX = 1920 };   /* 40 ms at 48 kHz */

struct nq_expand {
	int16_t hist[NQ_HIST_MAX];
	size_t hist_n;
	uint32_t srate;
	size_t period;
	size_t pos;         /* position in the repeated period */
	size_t produced;    /* samples produced in this concealment */
};

void nq_expand_history(struct nq_expand *ex, const int16_t *x, size_t n,
		       uint32_t srate);
void nq_expand_run(struct nq_expand *ex, int16_t *out, size_t n);
void nq_expand_reset(struct nq_expand *ex);
/* Cross-fades from x (fading out) into y (fading in), result in y. */
void nq_crossfade(const int16_t *x, int16_t *y, size_t n);
