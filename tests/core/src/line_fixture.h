// A core in this process on 127.0.0.1, to which tests add lines and
// whose "account.state" events they follow.
#pragma once

#include "core_harness.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

class LineFixture : public ::testing::Test {
protected:
	using ms = std::chrono::milliseconds;

	/* Starts the core on 127.0.0.1 with UDP only (or the transports
	 * given), at a given SIP port when port is not 0; extra: more start
	 * options ("key":value,...); audio: more members of the "audio"
	 * start option (",\"rtp_timeout\":0"). */
	void start_core(int port = 0, const std::string &extra = "",
			const std::string &transports = "udp",
			const std::string &audio = "")
	{
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:" + std::to_string(port) +
			"\",\"transports\":\"" + transports +
			"\",\"log_level\":\"debug\","
			"\"audio\":{\"driver\":\"aufile\"" + audio + "}," +
			(extra.empty() ? "" : extra + ",") +
			"\"data_dir\":\"" + dir.path() + "\"}";
		ASSERT_EQ(0, core.start(opts));
	}

	static std::string uri(int port)
	{
		return "sip:alice@127.0.0.1:" + std::to_string(port);
	}

	/* "account.add" with the given account object; the reply. */
	Json add(const std::string &account)
	{
		return core.command("account.add", "\"account\":" + account);
	}

	/* The first "account.state" of a line from event index `from` on
	 * whose "state" is the given one. */
	Json wait_state(const std::string &state, size_t from = 0,
			ms timeout = ms(15000))
	{
		return core.wait_for([&state](const Json &ev) {
			return ev.str("ev") == "account.state" &&
			       ev.str("state") == state;
		}, timeout, from);
	}

	/* Whether the core logged a line that starts with text. */
	bool logged(const std::string &text) const
	{
		for (const Json &ev : core.events_named("log"))
			if (ev.str("msg").rfind(text, 0) == 0)
				return true;
		return false;
	}

	TempDir dir;
	CoreHarness core;
};
