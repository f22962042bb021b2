// Malformed, unusual and unsupported SIP requests (tests/sip/torture, in
// the categories of RFC 4475, written for this project) sent over UDP and
// TCP to a core in this process; each gets the answer it must get, and
// nothing lingers afterwards. The suite's name carries no "Integration":
// it is labelled "unit" so that the AddressSanitizer tree runs it too.
#include "core_harness.h"
#include "sip_wire.h"
#include "sipp.h"
#include "test_dirs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

namespace {

using ms = std::chrono::milliseconds;

constexpr int NO_ANSWER = 0;   /* the message is dropped */
constexpr int ANY_ANSWER = -1; /* some final answer, not 500 */

struct TortureCase {
	const char *file;   /* tests/sip/torture/<file>.sip */
	int udp;            /* the final answer expected over UDP */
	int tcp;            /* ... over TCP */
	int answered;       /* answering the call gives this (0: no call) */
};

void PrintTo(const TortureCase &c, std::ostream *os)
{
	*os << c.file;
}

class SipTorture : public ::testing::TestWithParam<TortureCase> {
protected:
	static void SetUpTestSuite()
	{
		dir = new TempDir();
		core = new CoreHarness();
		port = free_udp_port();
		const std::string opts =
			"{\"net_interface\":\"127.0.0.1\","
			"\"sip_listen\":\"127.0.0.1:" + std::to_string(port) +
			"\",\"transports\":\"udp,tcp\",\"log_level\":\"debug\","
			"\"audio\":{\"driver\":\"aufile\",\"player\":\"" +
			dir->file("speaker.wav") + "\"},"
			"\"data_dir\":\"" + dir->path() + "\"}";
		ASSERT_EQ(0, core->start(opts));
		Json r = core->command("account.add",
			"\"account\":{\"id\":\"l1\",\"uri\":"
			"\"sip:alice@127.0.0.1\",\"register\":false,"
			"\"media_encryption\":\"srtp\"}");
		ASSERT_TRUE(r.boolean("ok")) << r.text();
	}

	static void TearDownTestSuite()
	{
		delete core;
		delete dir;
	}

	/* The message of the file with the place holders filled in; the
	 * Content-Length "[len]" counts the body. */
	static std::string message(const std::string &file, bool tcp,
				   const std::string &local, int n)
	{
		std::string text = read_text_file(
			std::string(SVILO_TEST_SOURCE_DIR) + "/sip/torture/" +
			file + ".sip");
		replace_all(text, "\r\n", "\n");
		replace_all(text, "\n", "\r\n");
		replace_all(text, "[port]", std::to_string(port));
		replace_all(text, "[transport]", tcp ? "TCP" : "UDP");
		replace_all(text, "[local]", local);
		replace_all(text, "[branch]", file + std::to_string(n));
		replace_all(text, "[callid]", file + "-" + std::to_string(n) +
					      (tcp ? "-tcp" : "-udp"));
		replace_all(text, "[long]", std::string(3000, 'x'));
		/* Each request is new: no merge with an earlier one. */
		replace_all(text, ";tag=t1", ";tag=t" + std::to_string(n));
		const size_t body = text.find("\r\n\r\n");
		if (body != std::string::npos)
			replace_all(text, "[len]",
				    std::to_string(text.size() - body - 4));
		return text;
	}

	/* Ends every call that is left. */
	static void hang_up_all()
	{
		Json calls = core->command("call.list").obj("data").obj("calls");
		for (size_t i = 0; i < calls.count(); i++) {
			const std::string id =
				calls.obj(std::to_string(i).c_str()).str("call");
			(void)core->command("call.hangup",
					    "\"call\":\"" + id + "\"");
		}
	}

	static TempDir *dir;
	static CoreHarness *core;
	static int port;
};

TempDir *SipTorture::dir;
CoreHarness *SipTorture::core;
int SipTorture::port;

TEST_P(SipTorture, GetsItsAnswer)
{
	const TortureCase c = GetParam();
	static int n = 0;
	for (const bool tcp : {false, true}) {
		SCOPED_TRACE(tcp ? "TCP" : "UDP");
		SipWire wire(tcp, port);
		ASSERT_TRUE(wire.ok());
		const size_t from = core->event_count();
		ASSERT_TRUE(wire.send_text(message(c.file, tcp, wire.local(),
						   ++n)));

		const int expected = tcp ? c.tcp : c.udp;
		std::string answer;
		const int code = wire.next_answer(
			&answer, expected == NO_ANSWER ? ms(1000) : ms(5000));
		if (expected == ANY_ANSWER) {
			EXPECT_GE(code, 200) << answer;
			EXPECT_NE(500, code) << answer;
		}
		else {
			EXPECT_EQ(expected, code) << answer;
		}

		if (c.answered) {
			Json in = core->wait_for([](const Json &ev) {
				return ev.str("ev") == "call.state" &&
				       ev.str("state") == "incoming";
			}, ms(5000), from);
			ASSERT_TRUE(in.valid());
			(void)core->command("call.answer", "\"call\":\"" +
					    in.str("call") + "\"");
			EXPECT_EQ(c.answered, wire.next_answer(&answer))
				<< answer;
		}
		hang_up_all();
		/* The call list is readable, and empty once the calls end. */
		Json left;
		for (int i = 0; i < 50; i++) {
			left = core->command("call.list");
			if (left.obj("data").obj("calls").count() == 0)
				break;
			std::this_thread::sleep_for(ms(100));
		}
		ASSERT_TRUE(left.boolean("ok")) << left.text();
		EXPECT_EQ(0u, left.obj("data").obj("calls").count());
	}
}

INSTANTIATE_TEST_SUITE_P(Messages, SipTorture, ::testing::Values(
	TortureCase{"options_plain", 200, 200, 0},
	TortureCase{"options_whitespace", 200, 200, 0},
	TortureCase{"options_escaped_uri", 200, 200, 0},
	TortureCase{"options_long_values", 200, 200, 0},
	TortureCase{"options_tel_to", ANY_ANSWER, ANY_ANSWER, 0},
	TortureCase{"options_max_forwards_zero", ANY_ANSWER, ANY_ANSWER, 0},
	TortureCase{"options_cseq_mismatch", ANY_ANSWER, ANY_ANSWER, 0},
	TortureCase{"options_no_call_id", 400, 400, 0},
	TortureCase{"options_bad_cseq", ANY_ANSWER, ANY_ANSWER, 0},
	TortureCase{"options_length_too_big", 400, NO_ANSWER, 0},
	TortureCase{"options_length_negative", 400, 400, 0},
	TortureCase{"options_unknown_scheme_ruri", ANY_ANSWER, ANY_ANSWER, 0},
	TortureCase{"unknown_method", ANY_ANSWER, ANY_ANSWER, 0},
	TortureCase{"garbage_line", NO_ANSWER, NO_ANSWER, 0},
	TortureCase{"ack_stray", NO_ANSWER, NO_ANSWER, 0},
	TortureCase{"bye_no_dialog", 481, 481, 0},
	TortureCase{"cancel_no_transaction", 481, 481, 0},
	TortureCase{"invite_unknown_user", 404, 404, 0},
	TortureCase{"invite_without_offer", 180, 180, 200},
	TortureCase{"invite_plain", 180, 180, 200},
	TortureCase{"invite_latin1_name", 180, 180, 200},
	TortureCase{"invite_rtpmap_no_rate", 180, 180, 200},
	TortureCase{"invite_srtp_unusable", 180, 180, 200},
	TortureCase{"invite_unknown_require", 420, 420, 0},
	TortureCase{"invite_unknown_body", 415, 415, 0},
	TortureCase{"invite_multipart_no_sdp", 415, 415, 0},
	TortureCase{"invite_garbage_sdp", 400, 400, 0},
	TortureCase{"invite_ip6_only", 488, 488, 0},
	TortureCase{"invite_port_65535", 488, 488, 0},
	TortureCase{"invite_empty_call_id", 400, 400, 0}),
	[](const ::testing::TestParamInfo<TortureCase> &i) {
		return std::string(i.param.file);
	});

} // namespace
