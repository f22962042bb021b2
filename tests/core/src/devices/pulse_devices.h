// Sound devices on the test's own PulseAudio server, plugged and unplugged
// with pactl, and a process pointed at no server at all.
#pragma once

#include "../../../ua/modules/coreaudio/pulse_server.h"

#include <cstdio>
#include <string>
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

/* Points this process at a socket where no server listens (yet). */
class NoPulseServer {
public:
	NoPulseServer()
	{
		const char *prev = getenv("PULSE_SERVER");
		prev_ = prev ? prev : "";
		setenv("PULSE_SERVER", ("unix:" + dir_.file("none")).c_str(), 1);
	}
	~NoPulseServer()
	{
		if (prev_.empty())
			unsetenv("PULSE_SERVER");
		else
			setenv("PULSE_SERVER", prev_.c_str(), 1);
	}
	NoPulseServer(const NoPulseServer &) = delete;
	NoPulseServer &operator=(const NoPulseServer &) = delete;

	/* Where the process looks for a server: where one may start later. */
	std::string socket() const { return dir_.file("none"); }

private:
	TempDir dir_;
	std::string prev_;
};
