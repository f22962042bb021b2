// Stand-ins for the media engine's modules in tests: a codec that carries
// 16-bit samples as they are (and records its concealment calls), a player
// whose frames the test pulls itself, and a source whose frames the test
// pushes itself.
#pragma once

#include "aucodec.h"
#include "auplay.h"
#include "ausrc.h"
#include "svua.h"

#include <cstring>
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

/* A registered player: the test pulls its frames. */
class FakePlayer {
public:
	explicit FakePlayer(const char *name = "fakeplay")
	{
		(void)auplay_register(&ap_, svua_auplayl(), name, alloc);
		self() = this;
	}
	~FakePlayer()
	{
		mem_deref(ap_);
		self() = nullptr;
	}
	FakePlayer(const FakePlayer &) = delete;
	FakePlayer &operator=(const FakePlayer &) = delete;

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
	struct state {
		FakePlayer *owner;
	};

	static void state_destructor(void *arg)
	{
		struct state *st = (struct state *)arg;
		if (st->owner)
			st->owner->wh_ = nullptr;
	}

	static int alloc(void **stp, const struct auplay *ap,
			 struct auplay_prm *prm, const char *device,
			 auplay_write_h *wh, void *arg)
	{
		FakePlayer *p = self();
		struct state *st = (struct state *)mem_zalloc(sizeof(*st),
							      state_destructor);
		if (!st)
			return ENOMEM;
		st->owner = p;
		p->prm_ = *prm;
		p->wh_ = wh;
		p->arg_ = arg;
		*stp = st;
		return 0;
	}

	static FakePlayer *&self()
	{
		static FakePlayer *p;
		return p;
	}

	struct auplay *ap_ = nullptr;
	struct auplay_prm prm_ = {};
	auplay_write_h *wh_ = nullptr;
	void *arg_ = nullptr;
};

/* A registered source: the test pushes its frames. */
class FakeSource {
public:
	explicit FakeSource(const char *name = "fakesrc")
	{
		(void)ausrc_register(&as_, svua_ausrcl(), name, alloc);
		self() = this;
	}
	~FakeSource()
	{
		mem_deref(as_);
		self() = nullptr;
	}
	FakeSource(const FakeSource &) = delete;
	FakeSource &operator=(const FakeSource &) = delete;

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
	struct state {
		FakeSource *owner;
	};

	static void state_destructor(void *arg)
	{
		struct state *st = (struct state *)arg;
		if (st->owner)
			st->owner->rh_ = nullptr;
	}

	static int alloc(void **stp, const struct ausrc *as, struct ausrc_prm *prm,
			 const char *device, ausrc_read_h *rh,
			 ausrc_error_h *errh, void *arg)
	{
		FakeSource *p = self();
		struct state *st = (struct state *)mem_zalloc(sizeof(*st),
							      state_destructor);
		if (!st)
			return ENOMEM;
		st->owner = p;
		p->prm_ = *prm;
		p->rh_ = rh;
		p->errh_ = errh;
		p->arg_ = arg;
		*stp = st;
		return 0;
	}

	static FakeSource *&self()
	{
		static FakeSource *p;
		return p;
	}

	struct ausrc *as_ = nullptr;
	struct ausrc_prm prm_ = {};
	ausrc_read_h *rh_ = nullptr;
	ausrc_error_h *errh_ = nullptr;
	void *arg_ = nullptr;
};
