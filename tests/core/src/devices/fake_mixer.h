// A test mixer file for the core: devices described as the sound server
// would list them, rewritten atomically as the test plugs and unplugs.
// The kernel tells the test of every time the core opens the file (each
// of its queries opens it once), in order with the test's own rewrites:
// a test waits for the core's next queries rather than for a time.
#pragma once

#include "test_dirs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

struct FakeDevice {
	std::string name;
	bool source;
	std::string bus;
	std::string form_factor;
	bool muted = false;
	std::string description = "";
	std::string bus_path = "";
};

class FakeMixer {
public:
	FakeMixer()
	{
		setenv("SVILO_FAKE_MIXER", path_.c_str(), 1);
		if (watch_ >= 0)
			(void)inotify_add_watch(watch_, dir_.path().c_str(),
						IN_OPEN | IN_MOVED_TO);
	}
	~FakeMixer()
	{
		unsetenv("SVILO_FAKE_MIXER");
		if (watch_ >= 0)
			close(watch_);
	}
	FakeMixer(const FakeMixer &) = delete;
	FakeMixer &operator=(const FakeMixer &) = delete;

	const std::string &path() const { return path_; }

	/* The core's queries of the file so far, and those since the test's
	 * last write. */
	size_t reads()
	{
		drain(0);
		return reads_;
	}
	size_t reads_since_write()
	{
		drain(0);
		return since_write_;
	}
	/* The core's queries of what the test wrote before its last write. */
	size_t reads_of_the_write_before() const { return of_previous_; }

	/* Waits until the core queried the file n times since the test's
	 * last write (a query that began before it read what was there).
	 * A deadline that only a hang misses. */
	bool wait_reads_since_write(size_t n)
	{
		return wait_for([&] { return reads_since_write() >= n; });
	}

	/* Waits until the core queried the file n more times: its work on
	 * the queries before the last of them is done. */
	bool wait_more_reads(size_t n)
	{
		const size_t want = reads() + n;
		return wait_for([&] { return reads() >= want; });
	}

	/* Writes the lists; the first source and sink are the defaults. */
	bool write(const std::vector<FakeDevice> &devs,
		   const std::string &driver = "coreaudio")
	{
		std::string src, snk, def_src, def_snk;
		for (const FakeDevice &d : devs) {
			std::string &list = d.source ? src : snk;
			std::string &def = d.source ? def_src : def_snk;
			if (def.empty())
				def = d.name;
			if (!list.empty())
				list += ",";
			list += "{\"name\":\"" + d.name + "\",\"description\":\"" +
				d.description + "\",\"bus\":\"" + d.bus +
				"\",\"form_factor\":\"" + d.form_factor +
				"\",\"bus_path\":\"" + d.bus_path + "\"" +
				(d.source ? std::string(",\"muted\":") +
				 (d.muted ? "true" : "false") : "") + "}";
		}
		const std::string text = "{\"driver\":\"" + driver +
			"\",\"default_source\":\"" + def_src +
			"\",\"default_sink\":\"" + def_snk +
			"\",\"sources\":[" + src + "],\"sinks\":[" + snk + "]}";
		const std::string tmp = path_ + ".tmp";
		if (!write_text_file(tmp, text) ||
		    rename(tmp.c_str(), path_.c_str()) != 0)
			return false;
		/* Its report, in order with the queries: those before it read
		 * what was there before. */
		++writes_;
		while (watch_ >= 0 && writes_seen_ < writes_)
			if (!drain(60000))
				return false;
		return true;
	}

private:
	/* Waits, reading the kernel's reports, until done() holds; false
	 * when it did not within a minute. */
	template <typename Done> bool wait_for(Done done)
	{
		const auto end = std::chrono::steady_clock::now() +
				 std::chrono::seconds(60);
		while (!done()) {
			if (watch_ < 0 || std::chrono::steady_clock::now() > end)
				return false;
			drain(100);
		}
		return true;
	}

	/* Reads the kernel's reports that came, waiting up to timeout_ms for
	 * the first; whether any came. */
	bool drain(int timeout_ms)
	{
		struct pollfd p = {watch_, POLLIN, 0};
		if (watch_ < 0 || poll(&p, 1, timeout_ms) != 1)
			return false;
		alignas(struct inotify_event) char buf[4096];
		ssize_t n;
		while ((n = read(watch_, buf, sizeof(buf))) > 0) {
			for (ssize_t at = 0; at < n;) {
				const auto *ev = (const struct inotify_event *)(buf + at);
				at += (ssize_t)(sizeof(*ev) + ev->len);
				if (!ev->len || strcmp(ev->name, "mixer.json"))
					continue;
				if (ev->mask & IN_MOVED_TO) {
					++writes_seen_;
					of_previous_ = since_write_;
					since_write_ = 0;
				}
				else if (ev->mask & IN_OPEN) {
					++reads_;
					++since_write_;
				}
			}
		}
		return true;
	}

	TempDir dir_;
	std::string path_ = dir_.file("mixer.json");
	int watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	size_t writes_ = 0;       /* the test's */
	size_t writes_seen_ = 0;  /* reported */
	size_t reads_ = 0;
	size_t since_write_ = 0;
	size_t of_previous_ = 0;
};

/* A built-in card and a USB headset card, as the server names them. */
inline std::vector<FakeDevice> builtin_card()
{
	return {
		{"alsa_input.pci-0000_00_1f.3.analog-stereo", true, "pci",
		 "internal", false, "Built-in Microphone"},
		{"alsa_output.pci-0000_00_1f.3.analog-stereo", false, "pci",
		 "internal", false, "Built-in Speakers"},
	};
}

inline std::vector<FakeDevice> with_headset(std::vector<FakeDevice> devs)
{
	devs.push_back({"alsa_input.usb-Foo_Headset-00.mono-fallback", true,
			"usb", "headset", false, "Foo Headset"});
	devs.push_back({"alsa_output.usb-Foo_Headset-00.analog-stereo", false,
			"usb", "headset", false, "Foo Headset"});
	return devs;
}
