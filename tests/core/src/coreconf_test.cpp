// Start options read into the core's configuration record and printed as
// the engine's configuration text.
#include "core.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Runs JSON start options through the core's own steps and checks the outcome: the error code, the
// filled record and the configuration text printed from it. The tests that start from JSON go
// through read_options, which carries all three back in one ConfResult, and has_line then picks
// single lines out of the text. One test bypasses the JSON and prints a default record to a
// failing printer. The tests share no state, so they can run in any order.
struct ConfResult {
	int err;
	struct core_conf cc;
	std::string text;
};

// Print handler for libre's re_printf: arg is the std::string to fill. The text comes in pieces
// with an explicit size, so each is appended by length and not read as a terminated string.
// Returning 0 lets the printing go on.
int print_to_string(const char *p, size_t size, void *arg)
{
	static_cast<std::string *>(arg)->append(p, size);
	return 0;
}

// Each step runs only if the one before it succeeded, so err is the first failure, whether from
// decoding, reading or checking. On failure text stays empty.
ConfResult read_options(const std::string &json)
{
	ConfResult r{};
	// The defaults go in before the options are read, so a member that is absent keeps its default
	// value.
	core_conf_defaults(&r.cc);
	struct odict *o = nullptr;
	r.err = json_decode_strict(&o, 16, json.c_str(), json.size(), 8);
	if (!r.err)
		r.err = core_conf_read(&r.cc, o);
	if (!r.err)
		r.err = core_conf_check(&r.cc);
	// Runs on the failure paths too; mem_deref accepts the null left when no tree was made. The
	// tree is gone before the print below, which works from the record alone.
	mem_deref(o);
	struct re_printf pf = {print_to_string, &r.text};
	if (!r.err) {
		EXPECT_EQ(0, core_conf_print(&pf, &r.cc));
	}
	return r;
}

// Matches whole lines only: with the newlines around it, "audio_tx_prime 1" is not found in
// "audio_tx_prime 10". The newline put before the text lets its first line match as well.
bool has_line(const std::string &text, const std::string &line)
{
	return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Compares the whole text, so the order of the lines counts, and an extra line fails the test as
// much as a missing one.
TEST(CoreConf, DefaultsPrintTheFullConfigurationText)
{
	ConfResult r = read_options("{}");
	ASSERT_EQ(0, r.err);
	EXPECT_STREQ("Sulvan Ilo/0.1.92", r.cc.user_agent);
	const char *expected =
		"sip_transports udp,tcp,tls\n"
		"sip_verify_server yes\n"
		"call_max_calls 8\n"
		"call_hold_other_calls yes\n"
		"audio_player coreaudio,\n"
		"audio_source coreaudio,\n"
		"audio_alert coreaudio,\n"
		"audio_path /nonexistent\n"
		"audio_jitter_buffer_type fixed\n"
		"audio_jitter_buffer_ms 80-250\n"
		"audio_buffer 20-160\n"
		"audio_tx_prime 1\n"
		"rtp_stats yes\n"
		"rtp_timeout 30\n"
		"opus_application voip\n"
		"opus_stereo no\n"
		"opus_sprop_stereo no\n"
		"opus_bitrate 48000\n"
		"opus_inbandfec yes\n"
		"opus_packet_loss 10\n"
		"opus_dtx no\n"
		"opus_decoder_complexity 7\n"
		"opus_dred_duration 0\n"
		"module opus.so\n"
		"module g711.so\n"
		"module auconv.so\n"
		"module auresamp.so\n"
		"module aufile.so\n"
		"module stun.so\n"
		"module turn.so\n"
		"module ice.so\n"
		"module srtp.so\n"
		"module dtls_srtp.so\n"
		"module mixminus.so\n"
		"module ausine.so\n"
		"module mwi.so\n"
		"module coreaudio.so\n";
	EXPECT_EQ(expected, r.text);
}

/* A printer that fails from its third write on, each time with another
 * error: the text's print reports the first of them as it is. */
TEST(CoreConf, FailedPrintReportsItsFirstError)
{
	struct failing {
		int calls = 0;
	} f;
	struct re_printf pf = {[](const char *p, size_t size, void *arg) {
		const int n = ++static_cast<failing *>(arg)->calls;
		// Writes one and two succeed, the third gives EIO and later ones ENOMEM. A print that kept
		// the latest error would return ENOMEM if it wrote on.
		return n < 3 ? 0 : (n == 3 ? EIO : ENOMEM);
	}, &f};
	struct core_conf cc;
	core_conf_defaults(&cc);
	EXPECT_EQ(EIO, core_conf_print(&pf, &cc));
}

// Out-of-range numbers fall back to the default instead of failing: a tx_prime of 0 or 11 prints
// 1, while 10 is kept. A dred_ms of 95 prints as 9, whole tens rounded down.
TEST(CoreConf, OptionsBecomeConfigurationLines)
{
	struct Case {
		const char *options;
		const char *line;
	} cases[] = {
		{R"({"sip_listen":"127.0.0.1:5070"})", "sip_listen 127.0.0.1:5070"},
		{R"({"net_interface":"127.0.0.1"})", "net_interface 127.0.0.1"},
		{R"({"dns_servers":["192.0.2.1"]})", "dns_server 192.0.2.1:53"},
		{R"({"dns_servers":["192.0.2.1:5353","[2001:db8::1]:53"]})",
		 "dns_server [2001:db8::1]:53"},
		{R"({"audio":{"tx_prime":0}})", "audio_tx_prime 1"},
		{R"({"audio":{"tx_prime":11}})", "audio_tx_prime 1"},
		{R"({"audio":{"tx_prime":10}})", "audio_tx_prime 10"},
		{R"({"audio":{"rtp_timeout":3601}})", "rtp_timeout 30"},
		{R"({"audio":{"rtp_timeout":0}})", "rtp_timeout 0"},
		{R"({"audio":{"opus":{"dred_ms":95}}})", "opus_dred_duration 9"},
		{R"({"audio":{"opus":{"fec":false,"dtx":true}}})", "opus_dtx yes"},
		{R"({"audio":{"opus":{"fec":false}}})", "opus_inbandfec no"},
		{R"({"audio":{"jitter_buffer":{"type":"NetEq"}}})",
		 "audio_jitter_buffer_type off"},
		{R"({"audio":{"jitter_buffer":{"ms":"60-300"}}})",
		 "audio_jitter_buffer_ms 60-300"},
		{R"({"audio":{"driver":"ausine","player":"spk","source":"440"}})",
		 "audio_source ausine,440"},
		{R"({"audio":{"driver":"ausine","player":"spk"}})",
		 "audio_alert ausine,spk"},
		/* a device described with blanks stays one word of its line */
		{R"({"audio":{"driver":"coreaudio","source":"Monitor of Speakers"}})",
		 "audio_source coreaudio,Monitor%20of%20Speakers"},
		{R"({"audio":{"driver":"aufile","source":"/tmp/a b%.wav"}})",
		 "audio_source aufile,/tmp/a%20b%25.wav"},
		{R"({"audio":{"driver":"ausine"}})", "module ausine.so"},
		/* a member of the wrong type keeps the default */
		{R"({"audio":{"tx_prime":"5","rtp_timeout":-3}})",
		 "audio_tx_prime 1"},
		{R"({"audio":{"opus":{"bitrate":900.5}}})", "opus_bitrate 48000"},
	};
	for (const auto &c : cases) {
		ConfResult r = read_options(c.options);
		ASSERT_EQ(0, r.err) << c.options;
		EXPECT_TRUE(has_line(r.text, c.line))
			<< c.options << " lacks '" << c.line << "' in\n" << r.text;
	}
}

TEST(CoreConf, FileDriverWritesNoDriverModuleAndSwitchesProcessingOff)
{
	ConfResult r = read_options(R"({"audio":{"driver":"AUFILE"}})");
	ASSERT_EQ(0, r.err);
	// The name is looked for as the option spelled it, since the default list already holds
	// "module aufile.so".
	EXPECT_FALSE(has_line(r.text, "module AUFILE.so"));
	EXPECT_FALSE(r.cc.echo_cancel);
	EXPECT_FALSE(r.cc.noise_suppression);
	EXPECT_FALSE(r.cc.auto_gain);

	// An explicit option wins over the file driver's switching off, but only for the member it
	// names: auto_gain stays off.
	r = read_options(R"({"audio":{"driver":"aufile","echo_cancel":true}})");
	EXPECT_TRUE(r.cc.echo_cancel);
	EXPECT_FALSE(r.cc.auto_gain);

	// This driver gets no module line either, yet echo cancelling stays on.
	r = read_options(R"({"audio":{"driver":"echoloop"}})");
	EXPECT_FALSE(has_line(r.text, "module echoloop.so"));
	EXPECT_TRUE(r.cc.echo_cancel);
}

// A malformed tag is dropped without an error: the read still returns 0 and the language is left
// empty.
TEST(CoreConf, LanguageTagIsKeptOnlyWhenWellFormed)
{
	struct Case {
		const char *options;
		const char *tag;
	} cases[] = {
		{R"({"language":"fr-CA"})", "fr-CA"},
		{R"({"language":"en"})", "en"},
		{R"({"language":"fr_CA"})", ""},
		{R"({"language":"f"})", ""},
		{R"({"language":"abcdefghijklmnopqrstuvwx"})", ""},
		{R"({"language":5})", ""},
	};
	for (const auto &c : cases) {
		ConfResult r = read_options(c.options);
		ASSERT_EQ(0, r.err) << c.options;
		EXPECT_STREQ(c.tag, r.cc.language) << c.options;
	}
}

TEST(CoreConf, BadOptionsAreRefused)
{
	const std::string long_name(128, 'x');
	struct Case {
		// A std::string, because some cases are joined from long_name and the joined text must
		// outlive its expression.
		std::string options;
		int err;
	} cases[] = {
		{R"({"dns_servers":["192.0.2.1","192.0.2.2","192.0.2.3","192.0.2.4","192.0.2.5"]})", E2BIG},
		{R"({"dns_servers":["192.0.2.1",5]})", EINVAL},
		{R"({"dns_servers":"192.0.2.1"})", EINVAL},
		{R"({"dns_servers":["not an address"]})", EINVAL},
		{R"({"user_agent":"a\r\nb"})", EINVAL},
		{R"({"data_dir":"/tmp/x\ny"})", EINVAL},
		{R"({"audio":{"source":")" + long_name + R"("}})", EINVAL},
		{R"({"audio":{"player":")" + long_name + R"("}})", EINVAL},
		{"not json", EBADMSG},
		{"[1,2]", EBADMSG},
		{R"({"a":1,})", EBADMSG},
	};
	for (const auto &c : cases)
		EXPECT_EQ(c.err, read_options(c.options).err) << c.options;

	/* 127 characters are fine */
	EXPECT_EQ(0, read_options(R"({"audio":{"source":")" +
				  std::string(127, 'x') + R"("}})").err);
}

// Unlike an overlong audio device name, which is refused, a long transports text is accepted and
// shortened: of 40 characters the first 31 remain.
TEST(CoreConf, LongTextsAreCutToTheirField)
{
	ConfResult r = read_options(R"({"transports":")" +
				    std::string(40, 'u') + R"("})");
	ASSERT_EQ(0, r.err);
	EXPECT_EQ(std::string(31, 'u'), r.cc.transports);
}

} // namespace
