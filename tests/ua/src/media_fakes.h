// Stand-ins for the media engine's modules in tests: a codec that carries
// 16-bit samples as they are (and records its concealment calls), a player
// whose frames the test pulls itself, and a source whose frames the test
// pushes itself.
#pragma once

#include "aucodec.h"
#include "auplay.h"
#include "ausrc.h"
#include "svua.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

/* "L16T": 16-bit samples in host order, 8000 Hz mono. */
struct FakeCodec {
	struct aucodec ac = {};
	std::vector<unsigned> plc_dist;   /* distances asked for */

	explicit FakeCodec(bool plc_by_distance = false)
	{
		ac.name = "L16T";
		ac.srate = 8000;
		ac.crate = 8000;
		ac.ch = 1;
		ac.pch = 1;
		ac.ench = encode;
		ac.dech = decode;
		if (plc_by_distance)
			ac.plcdh = plc;
	}

	static int encode(void *aes, bool *marker, uint8_t *buf, size_t *len,
			  enum sample_fmt fmt, const void *sampv, size_t sampc)
	{
		if (*len < sampc * 2)
			return ENOMEM;
		memcpy(buf, sampv, sampc * 2);
		*len = sampc * 2;
		return 0;
	}

	static int decode(void *ads, enum sample_fmt fmt, void *sampv,
			  size_t *sampc, bool marker, const uint8_t *buf,
			  size_t len)
	{
		if (*sampc < len / 2)
			return ENOMEM;
		memcpy(sampv, buf, len);
		*sampc = len / 2;
		return 0;
	}

	/* Conceals with samples equal to the distance. */
	static int plc(void *ads, enum sample_fmt fmt, void *sampv,
		       size_t *sampc, const uint8_t *buf, size_t len,
		       unsigned dist)
	{
		FakeCodec *self = current();
		if (self)
			self->plc_dist.push_back(dist);
		int16_t *s = (int16_t *)sampv;
		for (size_t i = 0; i < 160; i++)
			s[i] = (int16_t)dist;
		*sampc = 160;
		return 0;
	}

	/* The codec whose concealment calls are recorded. */
	static FakeCodec *&current()
	{
		static FakeCodec *c;
		return c;
	}
};

/* Holds the fake drivers' opening while shut, as a slow device would
 * (one gate for the process). */
class OpenGate {
public:
	static OpenGate &get()
	{
		static OpenGate g;
		return g;
	}

	void shut()
	{
		std::lock_guard<std::mutex> lk(lock_);
		shut_ = true;
	}

	void open()
	{
		{
			std::lock_guard<std::mutex> lk(lock_);
			shut_ = false;
		}
		cond_.notify_all();
	}

	bool is_shut()
	{
		std::lock_guard<std::mutex> lk(lock_);
		return shut_;
	}

	/* Waits while shut; counts the openings that waited. */
	void pass()
	{
		std::unique_lock<std::mutex> lk(lock_);
		if (shut_)
			++waited_;
		cond_.wait(lk, [this] { return !shut_; });
	}

	int waited()
	{
		std::lock_guard<std::mutex> lk(lock_);
		return waited_;
	}

private:
	std::mutex lock_;
	std::condition_variable cond_;
	bool shut_ = false;
	int waited_ = 0;
};

/* What the fake player and source share: the one instance that the
 * driver's alloc serves, and the driver state whose release tells that
 * instance the audio path closed the device. */
template <class Fake>
class FakeDevice {
public:
	FakeDevice(const FakeDevice &) = delete;
	FakeDevice &operator=(const FakeDevice &) = delete;

protected:
	FakeDevice() { instance() = static_cast<Fake *>(this); }
	~FakeDevice() { instance() = nullptr; }

	static Fake *&instance()
	{
		static Fake *p;
		return p;
	}

	/* The driver state for the instance; its release calls the
	 * instance's closed(). */
	static int state_alloc(void **stp)
	{
		struct state *st = (struct state *)mem_zalloc(sizeof(*st),
							      state_destructor);
		if (!st)
			return ENOMEM;
		st->owner = instance();
		*stp = st;
		return 0;
	}

private:
	struct state {
		Fake *owner;
	};

	static void state_destructor(void *arg)
	{
		struct state *st = (struct state *)arg;
		if (st->owner)
			st->owner->closed();
	}
};

/* A registered player: the test pulls its frames. */
class FakePlayer : public FakeDevice<FakePlayer> {
public:
	explicit FakePlayer(const char *name = "fakeplay")
	{
		(void)auplay_register(&ap_, svua_auplayl(), name, alloc);
	}
	~FakePlayer() { mem_deref(ap_); }

	bool started() const { return wh_ != nullptr; }
	struct auplay_prm prm() const { return prm_; }

	/* One frame of the player's format and size, filled by the audio
	 * path; the frame's metadata after the pull in *meta. */
	std::vector<int16_t> pull(size_t sampc = 0, struct auframe *meta = nullptr,
				  uint32_t srate = 0, uint8_t ch = 0)
	{
		std::vector<int16_t> s(sampc ? sampc
				       : prm_.srate * prm_.ch * prm_.ptime / 1000);
		struct auframe af;
		auframe_init(&af, prm_.fmt, s.data(), s.size(),
			     srate ? srate : prm_.srate, ch ? ch : prm_.ch);
		wh_(&af, arg_);
		if (meta)
			*meta = af;
		return s;
	}

private:
	friend class FakeDevice<FakePlayer>;

	void closed() { wh_ = nullptr; }

	static int alloc(void **stp, const struct auplay *ap,
			 struct auplay_prm *prm, const char *device,
			 auplay_write_h *wh, void *arg)
	{
		OpenGate::get().pass();
		const int err = state_alloc(stp);
		if (err)
			return err;
		FakePlayer *p = instance();
		p->prm_ = *prm;
		p->wh_ = wh;
		p->arg_ = arg;
		return 0;
	}

	struct auplay *ap_ = nullptr;
	struct auplay_prm prm_ = {};
	auplay_write_h *wh_ = nullptr;
	void *arg_ = nullptr;
};

/* A registered source: the test pushes its frames. */
class FakeSource : public FakeDevice<FakeSource> {
public:
	explicit FakeSource(const char *name = "fakesrc")
	{
		(void)ausrc_register(&as_, svua_ausrcl(), name, alloc);
	}
	~FakeSource() { mem_deref(as_); }

	bool started() const { return rh_ != nullptr; }
	struct ausrc_prm prm() const { return prm_; }

	/* Delivers one packet of samples as if captured. */
	void push(std::vector<int16_t> s)
	{
		struct auframe af;
		auframe_init(&af, prm_.fmt, s.data(), s.size(), prm_.srate,
			     prm_.ch);
		rh_(&af, arg_);
	}

	void push(struct auframe *af) { rh_(af, arg_); }

	void error(int err, const char *text) { errh_(err, text, arg_); }

private:
	friend class FakeDevice<FakeSource>;

	void closed() { rh_ = nullptr; }

	static int alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
			 const char *device, ausrc_read_h *rh,
			 ausrc_error_h *errh, void *arg)
	{
		OpenGate::get().pass();
		const int err = state_alloc(stp);
		if (err)
			return err;
		FakeSource *p = instance();
		p->prm_ = *prm;
		p->rh_ = rh;
		p->errh_ = errh;
		p->arg_ = arg;
		return 0;
	}

	struct ausrc *as_ = nullptr;
	struct ausrc_prm prm_ = {};
	ausrc_read_h *rh_ = nullptr;
	ausrc_error_h *errh_ = nullptr;
	void *arg_ = nullptr;
};
