// Sound devices on the test's own PulseAudio server, plugged and unplugged
// with pactl, and a process pointed at no server at all.
#pragma once

#include "../../../ua/modules/coreaudio/pulse_server.h"
#include "../../../ua/src/audio_util.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/* Modules loaded with pactl; unloaded in reverse order at the end. */
class PulseDevices {
public:
	PulseDevices() = default;
	~PulseDevices()
	{
		while (!modules_.empty())
			unload_last();
	}
	PulseDevices(const PulseDevices &) = delete;
	PulseDevices &operator=(const PulseDevices &) = delete;

	/* A sink and a source of one USB headset card, as the server names
	 * them ("alsa_output.<card>.analog-stereo" and the input alike). */
	bool plug_headset(const std::string &card, const std::string &desc)
	{
		const std::string props = "device.bus=usb "
			"device.form_factor=headset device.description=" + desc;
		const std::string sink = "alsa_output." + card + ".analog-stereo";
		return load("module-null-sink sink_name=" + sink +
			    " rate=48000 \"sink_properties='" + props + "'\"") &&
		       load("module-remap-source master=" + sink + ".monitor"
			    " source_name=alsa_input." + card + ".analog-stereo"
			    " \"source_properties='" + props + "'\"");
	}

	/* From now on the server makes each device plugged in its default
	 * as it comes, and moves the streams of the default to it, as
	 * desktops do (module-switch-on-connect; the test's devices are
	 * virtual ones). */
	bool switch_on_connect()
	{
		return load("module-switch-on-connect ignore_virtual=no");
	}

	/* Unplugs everything plugged. */
	void unplug_all()
	{
		while (!modules_.empty())
			unload_last();
	}

	/* pactl load-module with these arguments (shell words). */
	bool load(const std::string &args)
	{
		FILE *p = popen(("pactl load-module " + args + " 2>/dev/null")
				.c_str(), "r");
		if (!p)
			return false;
		int index = -1;
		if (fscanf(p, "%d", &index) != 1)
			index = -1;
		const int rc = pclose(p);
		if (rc != 0 || index < 0)
			return false;
		modules_.push_back(index);
		return true;
	}

private:
	void unload_last()
	{
		const std::string cmd = "pactl unload-module " +
			std::to_string(modules_.back()) + " 2>/dev/null";
		modules_.pop_back();
		(void)system(cmd.c_str());
	}

	std::vector<int> modules_;
};

/* A microphone that hears a steady tone of freq Hz: a card whose input
 * takes what is played to it (a null sink, "<name>_feed", and its monitor
 * remapped as the input <name>), and the tone played to it. The card's
 * sink is no device people play to ("device.class" "filter"), so it never
 * takes over as the system's default output. */
class ToneMic {
public:
	static constexpr uint32_t RATE = 16000;

	ToneMic(const std::string &name, const std::string &desc, double freq)
		: step_(2 * M_PI * freq / RATE)
	{
		const std::string feed = name + "_feed";
		struct cab_desc d;
		ok_ = devs_.load("module-null-sink rate=48000 sink_name=" + feed +
				 " \"sink_properties='device.class=filter"
				 " device.description=" + desc + "Feed'\"") &&
		      devs_.load("module-remap-source master=" + feed + ".monitor"
				 " source_name=" + name +
				 " source_properties=device.description=" + desc) &&
		      !cab_desc_make(&d, RATE, 1, SAMPFMT_S16LE,
				     CAB_FLAG_SIGNED_INT) &&
		      !cab_pulse.open(&tone_, CAB_OUTPUT, feed.c_str(), &d,
				      RATE / 50 * 2, play, this);
	}
	~ToneMic()
	{
		if (tone_)
			cab_pulse.close(tone_);
	}
	ToneMic(const ToneMic &) = delete;
	ToneMic &operator=(const ToneMic &) = delete;

	bool ok() const { return ok_; }

private:
	static void play(void *data, size_t bytes, uint64_t t, void *arg)
	{
		ToneMic *mic = (ToneMic *)arg;
		int16_t *s = (int16_t *)data;
		for (size_t i = 0; i < bytes / 2; i++) {
			s[i] = (int16_t)(8000 * std::sin(mic->phase_));
			mic->phase_ = std::fmod(mic->phase_ + mic->step_, 2 * M_PI);
		}
	}

	PulseDevices devs_;
	double step_;
	double phase_ = 0;   /* the sound server's thread only */
	struct cab_stream *tone_ = nullptr;
	bool ok_ = false;
};

/* Listens to what a sink plays, through its monitor, and tells how loud a
 * tone is in what it heard last. It also plays silence to the sink, which
 * keeps a null sink awake as a sound card is (one that nobody plays to
 * sleeps 2 s at a time, and a stream moved to it waits). Made once the
 * sink and its monitor are not the system's defaults: a stream opened on
 * the default device follows the default wherever it goes. */
class SinkEar {
public:
	static constexpr uint32_t RATE = 16000;

	explicit SinkEar(const std::string &sink)
	{
		struct cab_desc desc;
		ok_ = !cab_desc_make(&desc, RATE, 1, SAMPFMT_S16LE,
				     CAB_FLAG_SIGNED_INT) &&
		      !cab_pulse.open(&keeper_, CAB_OUTPUT, sink.c_str(), &desc,
				      RATE / 50 * 2, silence, nullptr) &&
		      !cab_pulse.open(&stream_, CAB_INPUT,
				      (sink + ".monitor").c_str(), &desc,
				      RATE / 50 * 2, heard, this);
	}
	~SinkEar()
	{
		if (stream_)
			cab_pulse.close(stream_);
		if (keeper_)
			cab_pulse.close(keeper_);
	}
	SinkEar(const SinkEar &) = delete;
	SinkEar &operator=(const SinkEar &) = delete;

	bool ok() const { return ok_; }

	/* The tone's steady amplitude in the last 400 ms heard. */
	double tone(double freq)
	{
		std::lock_guard<std::mutex> lk(lock_);
		const size_t n = RATE * 2 / 5;
		if (last_.size() < n)
			return 0;
		return steady_tone_amplitude(last_.data() + last_.size() - n,
					     n, freq, RATE);
	}

	/* Waits until the tone is at least that loud; false when it was
	 * not before the deadline (one that only a fault misses). */
	bool wait_tone(double freq, double amplitude,
		       std::chrono::milliseconds deadline =
			       std::chrono::seconds(30))
	{
		const auto end = std::chrono::steady_clock::now() + deadline;
		while (tone(freq) < amplitude) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(
				std::chrono::milliseconds(20));
		}
		return true;
	}

private:
	static void silence(void *data, size_t bytes, uint64_t t, void *arg)
	{
		memset(data, 0, bytes);
	}

	static void heard(void *data, size_t bytes, uint64_t t, void *arg)
	{
		SinkEar *ear = (SinkEar *)arg;
		const int16_t *s = (const int16_t *)data;
		std::lock_guard<std::mutex> lk(ear->lock_);
		ear->last_.insert(ear->last_.end(), s, s + bytes / 2);
		if (ear->last_.size() > 2 * RATE)
			ear->last_.erase(ear->last_.begin(),
					 ear->last_.end() - RATE);
	}

	std::mutex lock_;
	std::vector<int16_t> last_;  /* the last second or two */
	struct cab_stream *keeper_ = nullptr;
	struct cab_stream *stream_ = nullptr;
	bool ok_ = false;
};

/* Points this process at a socket where no server listens (yet). */
class NoPulseServer {
public:
	NoPulseServer()
	{
		prev_ = test_env_get("PULSE_SERVER");
		test_env_set("PULSE_SERVER", "unix:" + dir_.file("none"));
	}
	~NoPulseServer() { test_env_restore("PULSE_SERVER", prev_); }
	NoPulseServer(const NoPulseServer &) = delete;
	NoPulseServer &operator=(const NoPulseServer &) = delete;

	/* Where the process looks for a server: where one may start later. */
	std::string socket() const { return dir_.file("none"); }

private:
	TempDir dir_;
	std::string prev_;
};
