// Two audio objects joined by offer and answer over loopback, as a call
// would join them: each end has its own SDP session and stream.
#pragma once

#include "audio.h"
#include "conf.h"
#include "sdp_text.h"
#include "stream.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct AudioEnd {
	std::string name;
	struct sdp_session *sess = nullptr;
	struct list streaml = LIST_INIT;
	struct audio *au = nullptr;

	std::mutex lock;
	std::vector<std::pair<int, bool>> keys;   /* DTMF received */
	std::vector<std::pair<int, std::string>> errors;

	AudioEnd() = default;
	AudioEnd(const AudioEnd &) = delete;
	AudioEnd &operator=(const AudioEnd &) = delete;
	~AudioEnd()
	{
		mem_deref(au);
		mem_deref(sess);
	}

	struct stream *strm() const { return audio_strm(au); }

	static void event_h(int key, bool end, void *arg)
	{
		AudioEnd *e = (AudioEnd *)arg;
		std::lock_guard<std::mutex> lk(e->lock);
		e->keys.emplace_back(key, end);
	}

	static void error_h(int err, const char *str, void *arg)
	{
		AudioEnd *e = (AudioEnd *)arg;
		std::lock_guard<std::mutex> lk(e->lock);
		e->errors.emplace_back(err, str ? str : "");
	}

	/* Creates the end; 0 or the error of audio_alloc. */
	static int make(std::unique_ptr<AudioEnd> &out, const char *name,
			const struct config *cfg, const struct list *codecs,
			bool offerer, const struct audio_line *line = nullptr,
			uint32_t ptime = 20)
	{
		auto e = std::make_unique<AudioEnd>();
		e->name = name;
		struct sa laddr;
		sa_set_str(&laddr, "127.0.0.1", 0);
		int err = sdp_session_alloc(&e->sess, &laddr);
		if (err)
			return err;

		const std::string cname = std::string("sip:") + name + "@127.0.0.1";
		const struct stream_param prm = {true, true, AF_INET,
						 cname.c_str()};
		err = audio_alloc(&e->au, &e->streaml, &prm, cfg, line, e->sess,
				  ptime, codecs, offerer, event_h, error_h,
				  e.get());
		if (err)
			return err;
		out = std::move(e);
		return 0;
	}

	std::string encode(bool offer) const
	{
		std::string text;
		(void)sdp_text_encode(&text, sess, offer);
		return text;
	}

	/* Takes the peer's SDP and applies it as a call does. */
	int apply(const std::string &sdp, bool offer)
	{
		int err = sdp_text_decode(sess, sdp, offer);
		if (err)
			return err;

		audio_sdp_attr_decode(au);
		err = stream_update(strm());
		if (err || !stream_is_ready(strm()))
			return err;
		/* The audio opens off this thread: the tests take it as
		 * opened once the negotiation is applied. */
		err = audio_update(au);
		return err ? err : audio_open_finish(au);
	}
};

/* An offer from a; b applies it and answers; a applies the answer. The
 * answer may be rewritten on its way (to send a's audio via a relay). */
inline int audio_negotiate(AudioEnd &a, AudioEnd &b,
			   std::string (*rewrite)(const std::string &) = nullptr)
{
	int err = b.apply(a.encode(true), true);
	if (err)
		return err;
	std::string answer = b.encode(false);
	if (rewrite)
		answer = rewrite(answer);
	return a.apply(answer, false);
}

/* The configuration of the test ends: the given drivers, a fixed jitter
 * buffer of 80-250 ms and RTP ports above the system's. */
inline struct config audio_test_config(const char *src, const char *src_dev,
				       const char *play, const char *play_dev)
{
	struct config cfg = *conf_config();
	str_ncpy(cfg.audio.src_mod, src, sizeof(cfg.audio.src_mod));
	str_ncpy(cfg.audio.src_dev, src_dev, sizeof(cfg.audio.src_dev));
	str_ncpy(cfg.audio.play_mod, play, sizeof(cfg.audio.play_mod));
	str_ncpy(cfg.audio.play_dev, play_dev, sizeof(cfg.audio.play_dev));
	cfg.audio.src_fmt = SAMPFMT_S16LE;
	cfg.audio.play_fmt = SAMPFMT_S16LE;
	cfg.audio.enc_fmt = SAMPFMT_S16LE;
	cfg.audio.dec_fmt = SAMPFMT_S16LE;
	cfg.audio.srate_src = 0;
	cfg.audio.srate_play = 0;
	cfg.audio.channels_src = 0;
	cfg.audio.channels_play = 0;
	cfg.audio.buffer = {20, 160};
	cfg.audio.txprime = 1;
	cfg.audio.telev_pt = 101;
	cfg.avt.rtp_ports = {20000, 40000};
	cfg.avt.rtcp_mux = true;
	cfg.avt.audio = {JBUF_FIXED, {80, 250}, 50};
	cfg.avt.rtp_stats = false;
	cfg.avt.rtp_bw = {0, 0};
	return cfg;
}
