// A test mixer file for the core: devices described as the sound server
// would list them, rewritten atomically as the test plugs and unplugs.
#pragma once

#include "test_dirs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

struct FakeDevice {
	std::string name;
	bool source;
	std::string bus;
	std::string form_factor;
	bool muted = false;
	std::string description = "";
};

class FakeMixer {
public:
	FakeMixer() { setenv("SVILO_FAKE_MIXER", path_.c_str(), 1); }
	~FakeMixer() { unsetenv("SVILO_FAKE_MIXER"); }
	FakeMixer(const FakeMixer &) = delete;
	FakeMixer &operator=(const FakeMixer &) = delete;

	const std::string &path() const { return path_; }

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
				"\",\"form_factor\":\"" + d.form_factor + "\"" +
				(d.source ? std::string(",\"muted\":") +
				 (d.muted ? "true" : "false") : "") + "}";
		}
		const std::string text = "{\"driver\":\"" + driver +
			"\",\"default_source\":\"" + def_src +
			"\",\"default_sink\":\"" + def_snk +
			"\",\"sources\":[" + src + "],\"sinks\":[" + snk + "]}";
		const std::string tmp = path_ + ".tmp";
		return write_text_file(tmp, text) &&
		       rename(tmp.c_str(), path_.c_str()) == 0;
	}

private:
	TempDir dir_;
	std::string path_ = dir_.file("mixer.json");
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
