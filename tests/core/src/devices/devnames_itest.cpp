// One naming for the sound server's devices: the set-up list names them
// as the "coreaudio" driver lists and opens them, so that every {driver,
// name} it gives opens (monitor, meter, ring) the device it describes and
// selects it; a choice stored under the server's own name still finds its
// device. On a private PulseAudio whose devices' names and descriptions
// differ, with two outputs that share one description.
#include <gtest/gtest.h>

#include "core_harness.h"
#include "pulse_devices.h"

#include <map>
#include <set>
#include <sstream>

namespace {

using namespace std::chrono_literals;

/* What pactl prints, line by line, split at tabs. */
std::vector<std::vector<std::string>> pactl_short(const std::string &what)
{
	std::vector<std::vector<std::string>> rows;
	FILE *p = popen(("pactl list short " + what + " 2>/dev/null").c_str(),
			"r");
	char line[1024];
	while (p && fgets(line, sizeof(line), p)) {
		std::vector<std::string> row;
		std::istringstream in(line);
		for (std::string field; std::getline(in, field, '\t');)
			row.push_back(field);
		rows.push_back(row);
	}
	if (p)
		pclose(p);
	return rows;
}

/* Stream index -> the server's name of the device it runs on, for the
 * playback ("sink-inputs") or capture ("source-outputs") streams. */
std::map<std::string, std::string> streams_on(bool capture)
{
	std::map<std::string, std::string> names, out;
	for (const auto &r : pactl_short(capture ? "sources" : "sinks"))
		if (r.size() > 1)
			names[r[0]] = r[1];
	for (const auto &r : pactl_short(capture ? "source-outputs"
						 : "sink-inputs"))
		if (r.size() > 1)
			out[r[0]] = names[r[1]];
	return out;
}

/* The devices of streams that are in `now` and not in `before`. */
std::multiset<std::string> new_streams(
	const std::map<std::string, std::string> &before,
	const std::map<std::string, std::string> &now)
{
	std::multiset<std::string> devs;
	for (const auto &[idx, dev] : now)
		if (!before.count(idx))
			devs.insert(dev);
	return devs;
}

std::vector<Json> elements(const Json &arr)
{
	std::vector<Json> v;
	for (struct le *le = list_head(&arr.get()->lst); le; le = le->next)
		v.emplace_back(odict_entry_container(odict_entry_of(le)));
	return v;
}

class DevNamesIntegration : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(pulse_.ok());
		const std::string sink = "module-null-sink rate=48000 sink_name=";
		ASSERT_TRUE(devs_.load(sink + "v8_sink \"sink_properties="
				       "'device.description=\\\"V8 Sink\\\"'\""));
		ASSERT_TRUE(devs_.load("module-remap-source master=v8_sink.monitor"
				       " source_name=v8_mic \"source_properties="
				       "'device.description=\\\"Null Input\\\"'\""));
		for (const char *twin : {"twin_a", "twin_b"})
			ASSERT_TRUE(devs_.load(sink + twin + " sink_properties="
					       "device.description=Twin"));
		/* The system's default input is a monitor: no microphone
		 * unless one is chosen. */
		ASSERT_EQ(0, system("pactl set-default-source testsink.monitor"));
		ASSERT_EQ(0, core_.start("{\"data_dir\":\"" + dir_.path() +
					 "\"}"));
		ASSERT_TRUE(core_.wait_event("audio.mic", 10s).valid());
	}
	void TearDown() override { core_.stop(); }

	Json ok(const std::string &cmd, const std::string &args = "")
	{
		Json r = core_.command(cmd, args, 10s);
		EXPECT_TRUE(r.boolean("ok")) << cmd << " " << args << ": "
					     << r.text();
		return r.obj("data");
	}

	/* The set-up list's entry whose server name (uid) is given. */
	Json entry(const Json &list, const std::string &uid)
	{
		for (const Json &e : elements(list))
			if (e.str("uid") == uid)
				return e;
		ADD_FAILURE() << "no entry for " << uid;
		return Json();
	}

	static std::string device(const Json &e)
	{
		return "{\"driver\":\"" + e.str("driver") + "\",\"name\":\"" +
		       e.str("name") + "\"}";
	}

	PulseServer pulse_;
	PulseDevices devs_;
	TempDir dir_;
	CoreHarness core_;
};

TEST_F(DevNamesIntegration, TheListsNameDevicesAsTheDriverDoes)
{
	Json setup = ok("audio.setup_devices");
	ASSERT_EQ("pulse", setup.str("backend"));
	const struct {
		const char *list;
		const char *uid;
		const char *name;
	} cases[] = {
		{"inputs", "v8_mic", "Null Input"},
		{"outputs", "v8_sink", "V8 Sink"},
		{"outputs", "twin_a", "Twin"},
		/* Listed after a device of the same description. */
		{"outputs", "twin_b", "twin_b"},
	};
	for (const auto &c : cases) {
		Json e = entry(setup.obj(c.list), c.uid);
		EXPECT_EQ("coreaudio", e.str("driver")) << c.uid;
		EXPECT_EQ(c.name, e.str("name")) << c.uid;
	}

	/* Every name of the set-up list is in the driver's own list. */
	Json drivers = ok("audio.devices");
	for (const char *dir : {"inputs", "outputs"}) {
		std::set<std::string> listed;
		for (const Json &d : elements(drivers.obj(
			     !strcmp(dir, "inputs") ? "sources" : "players")))
			if (d.str("driver") == "coreaudio")
				listed.insert(d.str("name"));
		for (const Json &e : elements(setup.obj(dir))) {
			if (e.str("name") != e.str("uid")) {
				EXPECT_TRUE(listed.count(e.str("name")))
					<< e.str("name");
			}
		}
	}
}

TEST_F(DevNamesIntegration, EveryListedPairOpensItsOwnDevice)
{
	Json setup = ok("audio.setup_devices");

	/* Microphone levels, all inputs at once. */
	std::string all;
	std::multiset<std::string> inputs;
	for (const Json &e : elements(setup.obj("inputs"))) {
		all += (all.empty() ? "" : ",") + device(e);
		inputs.insert(e.str("uid"));
	}
	auto before = streams_on(true);
	Json mon = ok("audio.mic_monitor", "\"devices\":[" + all + "]");
	for (const Json &m : elements(mon.obj("devices")))
		EXPECT_TRUE(m.boolean("ok")) << m.text();
	EXPECT_EQ(inputs, new_streams(before, streams_on(true)));
	ok("audio.mic_monitor", "\"stop\":true");

	/* The meter of the diagnostics, one input. */
	Json mic = entry(setup.obj("inputs"), "v8_mic");
	before = streams_on(true);
	ok("diag.mic_start", "\"driver\":\"coreaudio\",\"device\":\"" +
	   mic.str("name") + "\"");
	EXPECT_EQ(std::multiset<std::string>{"v8_mic"},
		  new_streams(before, streams_on(true)));
	ok("diag.mic_stop");

	/* The test ring, on each output. */
	for (const Json &e : elements(setup.obj("outputs"))) {
		before = streams_on(false);
		ok("audio.ring_test", "\"driver\":\"" + e.str("driver") +
		   "\",\"device\":\"" + e.str("name") + "\"");
		EXPECT_EQ(std::multiset<std::string>{e.str("uid")},
			  new_streams(before, streams_on(false)))
			<< e.str("name");
		ok("audio.ring_test", "\"stop\":true");
	}
}

TEST_F(DevNamesIntegration, ASelectedMicrophoneIsReportedAsListed)
{
	Json mic = entry(ok("audio.setup_devices").obj("inputs"), "v8_mic");
	auto reported = [&](const std::string &name, size_t from) {
		return core_.wait_for([&](const Json &e) {
			return e.str("ev") == "audio.mic" && e.str("name") == name;
		}, 10s, from);
	};
	/* Chosen from the list, or stored under the server's own name (as
	 * earlier set-up lists gave it): the same microphone in use. */
	for (const std::string &name : {mic.str("name"), std::string("v8_mic")}) {
		size_t from = core_.event_count();
		ok("audio.select", "\"source\":{\"driver\":\"coreaudio\","
		   "\"name\":\"" + name + "\"}");
		Json ev = reported(mic.str("name"), from);
		EXPECT_TRUE(ev.valid()) << name;
		EXPECT_EQ("Null Input", ev.str("description"));

		const auto before = streams_on(true);
		ok("diag.mic_start");
		EXPECT_EQ(std::multiset<std::string>{"v8_mic"},
			  new_streams(before, streams_on(true))) << name;
		ok("diag.mic_stop");

		from = core_.event_count();
		ok("audio.select", "\"source\":{\"driver\":\"coreaudio\","
		   "\"name\":\"\"}");
		EXPECT_TRUE(reported("", from).valid());
	}
}

TEST_F(DevNamesIntegration, UnmuteTakesEitherName)
{
	for (const char *name : {"Null Input", "v8_mic"}) {
		ASSERT_EQ(0, system("pactl set-source-mute v8_mic 1"));
		ok("audio.unmute", std::string("\"name\":\"") + name + "\"");
		Json in = entry(ok("audio.setup_devices").obj("inputs"),
				"v8_mic");
		EXPECT_FALSE(in.boolean("muted")) << name;
	}
	EXPECT_EQ("not_found", core_.command("audio.unmute",
		"\"name\":\"V8 Sink\"").str("error"));
}

} // namespace
