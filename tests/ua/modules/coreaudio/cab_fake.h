// The sound system of the driver tests: a device table, the default
// devices' rates, and streams that call back only when the test runs them
// (from any thread), in blocks of the size the test chooses.
#pragma once

#include "../../../../ua/modules/coreaudio/cabackend.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

class CabFake {
public:
	struct Dev {
		std::string name, uid;
		bool out, in;
	};
	struct Opened {
		enum cab_dir dir;
		std::string uid;         /* empty: the default device */
		struct cab_desc desc;
		size_t period;
	};

	std::vector<Dev> devs = {
		{"Built-in Output", "out-0", true, false},
		{"Headset", "hs-1", true, true},
		{"Built-in Microphone", "mic-0", false, true},
	};
	double rate[2] = {48000, 48000};
	int list_err = 0;
	int open_err = 0;

	CabFake()
	{
		self() = this;
		cab_set(&ops_);
	}
	~CabFake()
	{
		cab_set(nullptr);
		self() = nullptr;
	}
	CabFake(const CabFake &) = delete;
	CabFake &operator=(const CabFake &) = delete;

	int listings() const { std::lock_guard<std::mutex> lk(lock_); return listings_; }
	std::vector<Opened> opened() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return opened_;
	}
	int alive(enum cab_dir dir) const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return (int)count(dir);
	}

	/* Runs the newest stream of the direction: calls blocks of bytes;
	 * input blocks come from in (repeated), output blocks are appended
	 * to out. Returns the calls made (0: no stream open). */
	size_t run(enum cab_dir dir, size_t bytes, size_t calls,
		   const std::vector<uint8_t> &in = {},
		   std::vector<uint8_t> *out = nullptr)
	{
		std::lock_guard<std::mutex> lk(lock_);
		Stream *s = newest(dir);
		if (!s)
			return 0;
		std::vector<uint8_t> block(bytes);
		for (size_t c = 0; c < calls; c++) {
			for (size_t i = 0; i < bytes && !in.empty(); i++)
				block[i] = in[(s->pos + i) % in.size()];
			s->ioh(block.data(), bytes, s->frames, s->arg);
			s->frames += bytes / s->desc.bytes_per_frame;
			s->pos += bytes;
			if (out)
				out->insert(out->end(), block.begin(), block.end());
		}
		return calls;
	}

private:
	/* The sound system's stream type is its own: the fake's streams are
	 * a type of their own, passed as that. */
	struct Stream {
		enum cab_dir dir;
		struct cab_desc desc;
		cab_io_h *ioh;
		void *arg;
		uint64_t frames;
		size_t pos;
	};

	static CabFake *&self()
	{
		static CabFake *p;
		return p;
	}

	size_t count(enum cab_dir dir) const
	{
		size_t n = 0;
		for (const Stream *s : streams_)
			n += s->dir == dir;
		return n;
	}

	Stream *newest(enum cab_dir dir)
	{
		for (auto it = streams_.rbegin(); it != streams_.rend(); ++it)
			if ((*it)->dir == dir)
				return *it;
		return nullptr;
	}

	static int devices(enum cab_dir dir, cab_device_h *h, void *arg)
	{
		CabFake *f = self();
		std::vector<Dev> devs;
		{
			std::lock_guard<std::mutex> lk(f->lock_);
			++f->listings_;
			if (f->list_err)
				return f->list_err;
			devs = f->devs;
		}
		for (const Dev &d : devs) {
			if (!(dir == CAB_OUTPUT ? d.out : d.in))
				continue;
			const int err = h(d.name.c_str(), d.uid.c_str(), arg);
			if (err)
				return err;
		}
		return 0;
	}

	static int default_rate(enum cab_dir dir, double *srate)
	{
		*srate = self()->rate[dir];
		return 0;
	}

	static int open(struct cab_stream **sp, enum cab_dir dir,
			const char *uid, const struct cab_desc *desc,
			size_t period, cab_io_h *ioh, void *arg)
	{
		CabFake *f = self();
		std::lock_guard<std::mutex> lk(f->lock_);
		if (f->open_err)
			return f->open_err;
		f->opened_.push_back({dir, uid ? uid : "", *desc, period});
		Stream *s = new Stream{dir, *desc, ioh, arg, 0, 0};
		f->streams_.push_back(s);
		*sp = (struct cab_stream *)(void *)s;
		return 0;
	}

	/* Waits for a running callback: run() holds the lock throughout. */
	static void close(struct cab_stream *cs)
	{
		Stream *s = (Stream *)(void *)cs;
		CabFake *f = self();
		std::lock_guard<std::mutex> lk(f->lock_);
		for (auto it = f->streams_.begin(); it != f->streams_.end(); ++it)
			if (*it == s) {
				f->streams_.erase(it);
				break;
			}
		delete s;
	}

	mutable std::mutex lock_;
	std::vector<Opened> opened_;
	std::vector<Stream *> streams_;
	int listings_ = 0;
	const struct cab_ops ops_ = {"fake", devices, default_rate, open, close};
};

