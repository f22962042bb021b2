// A player driver for tests ("pullplay"): nothing plays by itself; the test
// pulls the frames of the newest instance when it wants them. Released
// instances ask for one more frame on their way out, as a driver whose
// callback is already running does.
#pragma once

#include "auplay.h"
#include "svua.h"

#include <mutex>
#include <string>
#include <vector>

class PullPlayer {
public:
	PullPlayer()
	{
		self() = this;
		ok_ = auplay_register(&ap_, svua_auplayl(), "pullplay", alloc) == 0;
	}
	~PullPlayer()
	{
		mem_deref(ap_);
		self() = nullptr;
	}
	PullPlayer(const PullPlayer &) = delete;
	PullPlayer &operator=(const PullPlayer &) = delete;

	bool ok() const { return ok_; }

	/* Instances alive now, and opened in all. */
	int alive() const { std::lock_guard<std::mutex> lk(lock_); return alive_; }
	int opened() const { std::lock_guard<std::mutex> lk(lock_); return opened_; }
	struct auplay_prm prm() const { std::lock_guard<std::mutex> lk(lock_); return prm_; }
	std::string device() const { std::lock_guard<std::mutex> lk(lock_); return dev_; }
	/* The frame asked for by the last released instance. */
	std::vector<int16_t> last_words() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return late_;
	}

	/* Pulls n frames of the newest instance; empty when none is alive. */
	std::vector<int16_t> pull(size_t frames = 1)
	{
		std::vector<int16_t> out;
		std::lock_guard<std::mutex> lk(lock_);
		if (!cur_)
			return out;
		for (size_t f = 0; f < frames; f++) {
			std::vector<int16_t> fr = cur_->frame();
			out.insert(out.end(), fr.begin(), fr.end());
		}
		return out;
	}

private:
	struct Inst {
		PullPlayer *pp;
		struct auplay_prm prm;
		auplay_write_h *wh;
		void *arg;

		std::vector<int16_t> frame() const
		{
			std::vector<int16_t> s(prm.srate * prm.ch * prm.ptime / 1000);
			struct auframe af;
			auframe_init(&af, prm.fmt, s.data(), s.size(), prm.srate,
				     prm.ch);
			wh(&af, arg);
			return s;
		}
	};

	static PullPlayer *&self()
	{
		static PullPlayer *p;
		return p;
	}

	static void destructor(void *arg)
	{
		Inst *in = (Inst *)arg;
		PullPlayer *pp = in->pp;
		std::lock_guard<std::mutex> lk(pp->lock_);
		pp->late_ = in->frame();
		if (pp->cur_ == in)
			pp->cur_ = nullptr;
		--pp->alive_;
	}

	static int alloc(void **stp, const struct auplay *ap,
			 struct auplay_prm *prm, const char *device,
			 auplay_write_h *wh, void *arg)
	{
		PullPlayer *pp = self();
		Inst *in = (Inst *)mem_zalloc(sizeof(Inst), destructor);
		if (!in)
			return ENOMEM;
		*in = {pp, *prm, wh, arg};
		std::lock_guard<std::mutex> lk(pp->lock_);
		pp->cur_ = in;
		pp->prm_ = *prm;
		pp->dev_ = device ? device : "";
		++pp->alive_;
		++pp->opened_;
		*stp = in;
		return 0;
	}

	mutable std::mutex lock_;
	struct auplay *ap_ = nullptr;
	Inst *cur_ = nullptr;
	struct auplay_prm prm_ = {};
	std::string dev_;
	std::vector<int16_t> late_;
	int alive_ = 0, opened_ = 0;
	bool ok_ = false;
};
