// The configuration text and the record parsed from it.
#include <gtest/gtest.h>

#include "conf.h"
#include "log_capture.h"
#include "svua.h"
#include "test_dirs.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>

namespace {

/* A configuration object of its own, for the value readers. */
class ConfText {
public:
	// EXPECT is used because the ASSERT macros return from the function and cannot be used in a
	// constructor. The text goes in with its length, not as a terminated string.
	explicit ConfText(const std::string &text)
	{
		EXPECT_EQ(0, conf_alloc_buf(&conf_, (const uint8_t *)text.data(),
					    text.size()));
	}
	~ConfText() { mem_deref(conf_); }
	// The object holds one reference and drops it in its destructor; a copy would drop the same
	// reference a second time.
	ConfText(const ConfText &) = delete;
	ConfText &operator=(const ConfText &) = delete;

	const struct conf *get() const { return conf_; }

private:
	struct conf *conf_ = nullptr;
};

class ConfTest : public ::testing::Test {
protected:
	// Leaves no configuration object behind, which the tests that expect "no config object" rely
	// on when they run after others in the same process.
	void TearDown() override { conf_close(); }

	/* Applies the text as the engine's configuration; the result of
	 * conf_configure_buf. */
	int configure(const std::string &text)
	{
		return conf_configure_buf((const uint8_t *)text.data(),
					  text.size());
	}

	// Asks for the record on each call, so a test reads the result of its latest configure() and
	// not a copy taken earlier.
	const struct config &cfg() const { return *conf_config(); }

	LogCapture log;
};

TEST_F(ConfTest, CommentOnlyTextGivesTheDefaults)
{
	ASSERT_EQ(0, configure("# nothing here\n"));
	const struct config &c = cfg();

	EXPECT_STREQ("", c.sip.local);
	// The mask of enabled transports is empty by default, while the default transport on the next
	// line is still UDP; the two are separate settings.
	EXPECT_EQ(0u, c.sip.transports);
	EXPECT_EQ((uint32_t)SIP_TRANSP_UDP, c.sip.transp);
	EXPECT_FALSE(c.sip.verify_server); /* no CA file or folder */
	EXPECT_FALSE(c.sip.verify_client);
	EXPECT_EQ((uint32_t)TLS_RESUMPTION_ALL, c.sip.tls_resume);
	EXPECT_EQ(160, c.sip.tos);
	EXPECT_EQ(120u, c.call.local_timeout);
	EXPECT_EQ(4u, c.call.max_calls);
	EXPECT_TRUE(c.call.hold_other_calls);
	EXPECT_FALSE(c.call.accept);
	EXPECT_STREQ("/usr/local/share/svua", c.audio.audio_path);
	EXPECT_EQ(20u, c.audio.buffer.min);
	EXPECT_EQ(160u, c.audio.buffer.max);
	EXPECT_EQ(101u, c.audio.telev_pt);
	EXPECT_EQ(1u, c.audio.txprime);
	EXPECT_EQ(640u, c.video.width);
	EXPECT_EQ(480u, c.video.height);
	EXPECT_EQ(1000000u, c.video.bitrate);
	EXPECT_DOUBLE_EQ(30.0, c.video.fps);
	EXPECT_TRUE(c.video.fullscreen);
	EXPECT_EQ(184, c.avt.rtp_tos);
	EXPECT_EQ(136, c.avt.rtpv_tos);
	EXPECT_EQ(1024u, c.avt.rtp_ports.min);
	EXPECT_EQ(49152u, c.avt.rtp_ports.max);
	EXPECT_EQ(0u, c.avt.rtp_bw.max);
	EXPECT_EQ(JBUF_FIXED, c.avt.audio.jbtype);
	EXPECT_EQ(100u, c.avt.audio.jbuf_del.min);
	EXPECT_EQ(200u, c.avt.audio.jbuf_del.max);
	EXPECT_EQ(50u, c.avt.audio.jbuf_sz);
	EXPECT_EQ(250u, c.avt.video.jbuf_sz);
	EXPECT_EQ(0u, c.avt.rtp_timeout);
	EXPECT_EQ(AF_UNSPEC, c.net.af);
	EXPECT_EQ(0u, c.net.nsc);
	EXPECT_TRUE(c.net.use_linklocal);
	EXPECT_FALSE(c.net.use_getaddrinfo);
	EXPECT_TRUE(log.lines().empty());
}

TEST_F(ConfTest, EachConfigurationStartsFromTheDefaults)
{
	ASSERT_EQ(0, configure("sip_listen 10.0.0.1:5060\n"
			       "dns_server 10.0.0.53\n"
			       "call_max_calls 8\n"));
	ASSERT_EQ(1u, cfg().net.nsc);

	// The second text names only a DNS server, so the other two settings fall back to their
	// defaults. The server list starts over as well: one entry, not two.
	ASSERT_EQ(0, configure("dns_server 10.0.0.54\n"));
	EXPECT_STREQ("", cfg().sip.local);
	EXPECT_EQ(4u, cfg().call.max_calls);
	ASSERT_EQ(1u, cfg().net.nsc);
	EXPECT_STREQ("10.0.0.54", cfg().net.nsv[0].addr);
}

TEST_F(ConfTest, MissingTextOrObjectIsRefused)
{
	EXPECT_EQ(EINVAL, conf_configure_buf(nullptr, 4));
	EXPECT_EQ(EINVAL, conf_configure_buf((const uint8_t *)"a 1\n", 0));

	// Parsing works on a copy, so these calls cannot change the engine's own record.
	struct config c = *conf_config();
	EXPECT_EQ(EINVAL, config_parse_conf(&c, nullptr));
	ConfText t("a 1\n");
	EXPECT_EQ(EINVAL, config_parse_conf(nullptr, t.get()));
}

TEST_F(ConfTest, NoConfigurationObjectIsReported)
{
	// This has to come before the first configure(), which creates the object. Afterwards any text
	// will do, even one with a key such as "a".
	EXPECT_EQ(nullptr, conf_cur());
	EXPECT_TRUE(log.has("conf: no config object\n", LEVEL_WARN));

	ASSERT_EQ(0, configure("a 1\n"));
	EXPECT_NE(nullptr, conf_cur());
}

TEST_F(ConfTest, ServerVerificationFollowsTheCertificateAuthority)
{
	// Without an explicit setting, verification is on once a CA file or folder is given. An
	// explicit sip_verify_server wins both ways: "no" turns it off despite a CA file, "yes" turns
	// it on without one.
	const struct {
		const char *text;
		bool verify;
	} cases[] = {
		{"sip_verify_client no\n", false},
		{"sip_cafile /etc/ca.pem\n", true},
		{"sip_capath /etc/ssl/certs\n", true},
		{"sip_cafile /etc/ca.pem\nsip_verify_server no\n", false},
		{"sip_verify_server yes\n", true},
	};
	for (const auto &c : cases) {
		ASSERT_EQ(0, configure(c.text)) << c.text;
		EXPECT_EQ(c.verify, cfg().sip.verify_server) << c.text;
	}
}

TEST_F(ConfTest, BooleansAcceptTrueYesAndOneInAnyCase)
{
	// A value outside the three accepted words is no error: "on" simply reads as false, and
	// configure() still returns 0.
	const struct {
		const char *value;
		bool on;
	} cases[] = {
		{"true", true}, {"YES", true}, {"Yes", true}, {"1", true},
		{"on", false},  {"no", false}, {"0", false},  {"false", false},
	};
	for (const auto &c : cases) {
		ASSERT_EQ(0, configure(std::string("call_accept ") + c.value +
				       "\n"));
		EXPECT_EQ(c.on, cfg().call.accept) << c.value;
	}
}

TEST_F(ConfTest, TransportListsSetOnlyNamesEndedByCommaOrEnd)
{
	// Each known name sets one bit: udp 1, tcp 2, tls 4, wss 16, so "tls,udp" gives 4 + 1 = 5 in
	// either order. In "udp;tcp" the first name is followed by a semicolon and does not count,
	// while tcp ends the text and gives 2. The names ws and sctp add nothing.
	const struct {
		const char *value;
		uint32_t mask;
	} cases[] = {
		{"udp,tcp,tls", 7},
		{"tls,udp", 5},
		{"udp", 1},
		{"ws,wss", 16},
		{"wss,ws", 16},
		{"wss", 16},
		{"udp;tcp", 2},
		{"UDP,Tcp", 3},
		{"sctp", 0},
	};
	for (const auto &c : cases) {
		// Both keys get the same list in one text, as they follow the same reading rule.
		ASSERT_EQ(0, configure(std::string("sip_transports ") +
				       c.value + "\nfilter_registrar " +
				       c.value + "\n"));
		EXPECT_EQ(c.mask, cfg().sip.transports) << c.value;
		EXPECT_EQ(c.mask, cfg().sip.reg_filt) << c.value;
	}
}

TEST_F(ConfTest, RangeReader)
{
	// A single number sets both ends. A reversed range is an error, but its numbers are still
	// stored; text that does not parse stores nothing, not even the valid 10 of "10-x". 4294967296
	// is one more than 32 bits can hold and is refused instead of wrapping to 0. A missing key
	// gives ENOENT without a warning.
	const struct {
		const char *text;
		int err;
		uint32_t min, max;
		const char *warning;
	} cases[] = {
		{"r 20-160\n", 0, 20, 160, nullptr},
		{"r 40\n", 0, 40, 40, nullptr},
		{"r 160-20\n", EINVAL, 160, 20,
		 "conf: r: invalid range (160 - 20)\n"},
		{"r abc\n", EINVAL, 7, 8, "conf: r: could not parse range: (abc)\n"},
		{"r 10-x\n", EINVAL, 7, 8,
		 "conf: r: could not parse range: (10-x)\n"},
		{"r 4294967296\n", EINVAL, 7, 8,
		 "conf: r: could not parse range: (4294967296)\n"},
		{"other 1\n", ENOENT, 7, 8, nullptr},
	};
	for (const auto &c : cases) {
		log.clear();
		ConfText t(c.text);
		// The start values 7 and 8 occur in none of the texts, so finding them afterwards proves
		// that the reader did not write to the range.
		struct range rng = {7, 8};
		EXPECT_EQ(c.err, conf_get_range(t.get(), "r", &rng)) << c.text;
		EXPECT_EQ(c.min, rng.min) << c.text;
		EXPECT_EQ(c.max, rng.max) << c.text;
		if (c.warning) {
			EXPECT_TRUE(log.has(c.warning, LEVEL_WARN)) << c.text;
		}
		else {
			EXPECT_TRUE(log.lines().empty()) << c.text;
		}
	}
}

TEST_F(ConfTest, ZeroAudioBufferEndStopsParsing)
{
	// A zero at either end is fatal, and a lone "0" sets both ends. The settings after
	// audio_buffer in the text are there to show that parsing stopped: they keep their defaults 1,
	// 0 and 0 instead of 5, 9 and one server.
	for (const char *value : {"0-160", "20-0", "0"}) {
		log.clear();
		EXPECT_EQ(EINVAL, configure(std::string("audio_buffer ") +
					    value +
					    "\naudio_tx_prime 5\n"
					    "rtp_timeout 9\n"
					    "dns_server 10.0.0.53\n"))
			<< value;
		EXPECT_TRUE(log.has("config: audio_buffer cannot be zero\n",
				    LEVEL_WARN));
		EXPECT_EQ(1u, cfg().audio.txprime) << value;
		EXPECT_EQ(0u, cfg().avt.rtp_timeout) << value;
		EXPECT_EQ(0u, cfg().net.nsc) << value;
	}
}

TEST_F(ConfTest, AudioBufferInvalidRangeKeepsBothNumbers)
{
	// Unlike a zero end, a reversed range does not stop the parsing: configure() returns 0 and the
	// record holds 160 and 20 as written.
	ASSERT_EQ(0, configure("audio_buffer 160-20\n"));
	EXPECT_EQ(160u, cfg().audio.buffer.min);
	EXPECT_EQ(20u, cfg().audio.buffer.max);
	EXPECT_TRUE(log.has("conf: audio_buffer: invalid range (160 - 20)\n",
			    LEVEL_WARN));
}

TEST_F(ConfTest, TransmitPrimingOutsideOneToTenBecomesOne)
{
	// A value out of range is replaced by 1, not moved to the nearest limit: 11 gives 1, not 10.
	const struct {
		const char *value;
		uint32_t txprime;
	} cases[] = {{"0", 1}, {"1", 1}, {"5", 5}, {"10", 10}, {"11", 1}};
	for (const auto &c : cases) {
		ASSERT_EQ(0, configure(std::string("audio_tx_prime ") +
				       c.value + "\n"));
		EXPECT_EQ(c.txprime, cfg().audio.txprime) << c.value;
	}
}

TEST_F(ConfTest, RtpBandwidthIsGivenInKilobits)
{
	// The record holds bits per second, so each end is multiplied by 1000: 64-512 becomes 64000
	// and 512000.
	ASSERT_EQ(0, configure("rtp_bandwidth 64-512\n"));
	EXPECT_EQ(64000u, cfg().avt.rtp_bw.min);
	EXPECT_EQ(512000u, cfg().avt.rtp_bw.max);

	ASSERT_EQ(0, configure("rtp_bandwidth 128\n"));
	EXPECT_EQ(128000u, cfg().avt.rtp_bw.min);
	EXPECT_EQ(128000u, cfg().avt.rtp_bw.max);
}

TEST_F(ConfTest, ModuleAndDevicePairs)
{
	// The value is split at the first comma, so "a,b,c" gives the device "b,c". Without a comma or
	// without a module name nothing is written; with an empty device only the module is. In the
	// device, %20 becomes a blank and %25 a percent sign, while a percent sign not followed by two
	// hex digits stays as it is.
	const struct {
		const char *value;
		int err;
		const char *mod, *dev;
	} cases[] = {
		{"coreaudio,Speakers", 0, "coreaudio", "Speakers"},
		{"coreaudio", EINVAL, "old", "olddev"},
		{"coreaudio,", 0, "coreaudio", "olddev"},
		{",Speakers", EINVAL, "old", "olddev"},
		{"a,b,c", 0, "a", "b,c"},
		{"averyveryverylongname,x", 0, "averyveryverylo", "x"},
		{"coreaudio,Monitor%20of%20Speakers", 0, "coreaudio",
		 "Monitor of Speakers"},
		{"aufile,/tmp/a%20b%25.wav", 0, "aufile", "/tmp/a b%.wav"},
		{"aufile,100%,%4,%zz%4", 0, "aufile", "100%,%4,%zz%4"},
	};
	for (const auto &c : cases) {
		ConfText t(std::string("audio_player ") + c.value + "\n");
		// The 16 bytes hold 15 characters and the terminator, which cuts the long module name to
		// "averyveryverylo". The preset texts show which of the two buffers the reader left alone.
		char mod[16] = "old", dev[128] = "olddev";
		EXPECT_EQ(c.err, conf_get_csv(t.get(), "audio_player", mod,
					      sizeof(mod), dev, sizeof(dev)))
			<< c.value;
		EXPECT_STREQ(c.mod, mod) << c.value;
		EXPECT_STREQ(c.dev, dev) << c.value;
	}

	// The same reader applied to the record: the alert device was left empty in the text, so it
	// keeps its default, the empty string.
	ASSERT_EQ(0, configure("audio_player coreaudio,Speakers\n"
			       "audio_source aufile,/tmp/a.wav\n"
			       "audio_alert coreaudio,\n"));
	EXPECT_STREQ("coreaudio", cfg().audio.play_mod);
	EXPECT_STREQ("Speakers", cfg().audio.play_dev);
	EXPECT_STREQ("aufile", cfg().audio.src_mod);
	EXPECT_STREQ("/tmp/a.wav", cfg().audio.src_dev);
	EXPECT_STREQ("coreaudio", cfg().audio.alert_mod);
	EXPECT_STREQ("", cfg().audio.alert_dev);
}

TEST_F(ConfTest, AtMostFourDnsServersInTextOrder)
{
	// The fallback comes first in the text, yet the ordinary servers take the places first. Four
	// of them fill the list, so the fifth is dropped with a warning and the fallback finds no
	// room.
	ASSERT_EQ(0, configure("dns_fallback 10.0.0.9\n"
			       "dns_server 10.0.0.1\n"
			       "dns_server 10.0.0.2\n"
			       "dns_server 10.0.0.3\n"
			       "dns_server 10.0.0.4\n"
			       "dns_server 10.0.0.5\n"));
	const struct config_net &net = cfg().net;
	ASSERT_EQ(4u, net.nsc);
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ("10.0.0." + std::to_string(i + 1),
			  std::string(net.nsv[i].addr));
		EXPECT_FALSE(net.nsv[i].fallback);
	}
	EXPECT_TRUE(log.has("config: too many DNS nameservers (max 4)\n",
			    LEVEL_WARN));

	// With one ordinary server there is room, and the fallback follows it in second place, marked
	// as such, although its line came first.
	ASSERT_EQ(0, configure("dns_fallback 10.0.0.9\n"
			       "dns_server 10.0.0.1\n"));
	ASSERT_EQ(2u, cfg().net.nsc);
	EXPECT_STREQ("10.0.0.1", cfg().net.nsv[0].addr);
	EXPECT_FALSE(cfg().net.nsv[0].fallback);
	EXPECT_STREQ("10.0.0.9", cfg().net.nsv[1].addr);
	EXPECT_TRUE(cfg().net.nsv[1].fallback);
}

TEST_F(ConfTest, NamedValues)
{
	using field = std::function<long(const struct config &)>;
	// The readers turn members of different types into long, so that one table can check them all.
	const field tls = [](const config &c) { return (long)c.sip.tls_resume; };
	const field tdef = [](const config &c) { return (long)c.sip.transp; };
	const field jb = [](const config &c) { return (long)c.avt.audio.jbtype; };
	const field rx = [](const config &c) { return (long)c.avt.rxmode; };
	const field af = [](const config &c) { return (long)c.net.af; };
	const field fmt = [](const config &c) { return (long)c.audio.src_fmt; };
	const field vfmt = [](const config &c) { return (long)c.video.enc_fmt; };
	// A name that is not known leaves the default in place. For sip_tls_resumption and
	// sip_trans_def this happens silently, for the other keys with a warning. Letter case does not
	// matter, as ADAPTIVE shows.
	const struct {
		const char *text;
		field get;
		long value;
		const char *warning;
	} cases[] = {
		{"sip_tls_resumption none", tls, 0, nullptr},
		{"sip_tls_resumption ids", tls, 1, nullptr},
		{"sip_tls_resumption tickets", tls, 2, nullptr},
		{"sip_tls_resumption all", tls, 3, nullptr},
		{"sip_tls_resumption bogus", tls, 3, nullptr},
		{"sip_trans_def tls", tdef, SIP_TRANSP_TLS, nullptr},
		{"sip_trans_def sctp", tdef, SIP_TRANSP_UDP, nullptr},
		{"audio_jitter_buffer_type off", jb, JBUF_OFF, nullptr},
		{"audio_jitter_buffer_type ADAPTIVE", jb, JBUF_ADAPTIVE, nullptr},
		{"audio_jitter_buffer_type neteq", jb, JBUF_FIXED,
		 "unsupported jitter buffer type (neteq)\n"},
		{"rtp_rxmode thread", rx, RECEIVE_MODE_THREAD, nullptr},
		{"rtp_rxmode bogus", rx, RECEIVE_MODE_MAIN,
		 "rtp_rxmode bogus is not supported\n"},
		{"net_af ipv4", af, AF_INET, nullptr},
		{"net_af ipv6", af, AF_INET6, nullptr},
		{"net_af ipx", af, AF_UNSPEC, "unsupported af (ipx)\n"},
		{"ausrc_format float", fmt, SAMPFMT_FLOAT, nullptr},
		{"ausrc_format s24_3le", fmt, SAMPFMT_S24_3LE, nullptr},
		{"ausrc_format s16le", fmt, SAMPFMT_S16LE, nullptr},
		{"ausrc_format s32", fmt, SAMPFMT_S16LE,
		 "config: ausrc_format: sample format not supported (s32)\n"},
		{"videnc_format nv12", vfmt, 7, nullptr},
		{"videnc_format yuv411", vfmt, 0,
		 "config: videnc_format: pixel format not supported (yuv411)\n"},
	};
	for (const auto &c : cases) {
		log.clear();
		// Even the rows with a warning expect 0 here: an unknown name does not make the
		// configuration fail.
		ASSERT_EQ(0, configure(std::string(c.text) + "\n")) << c.text;
		EXPECT_EQ(c.value, c.get(cfg())) << c.text;
		if (c.warning) {
			EXPECT_TRUE(log.has(c.warning, LEVEL_WARN)) << c.text;
		}
		else {
			EXPECT_TRUE(log.lines().empty()) << c.text;
		}
	}
}

TEST_F(ConfTest, TypeOfServiceKeepsTheLowByte)
{
	// 300 is 256 + 44, so only 44 is left in the low byte; 46 fits and stays.
	ASSERT_EQ(0, configure("sip_tos 300\nrtp_tos 46\n"));
	EXPECT_EQ(44, cfg().sip.tos);
	EXPECT_EQ(46, cfg().avt.rtp_tos);
}

TEST_F(ConfTest, VideoSizeMustBeEven)
{
	ASSERT_EQ(0, configure("video_size 1280x720\n"));
	EXPECT_EQ(1280u, cfg().video.width);
	EXPECT_EQ(720u, cfg().video.height);

	// The odd width makes the reader reject the size, and configure() still returns 0. The width
	// is the default 640 again, not the 1280 of the text before, because each configuration starts
	// afresh.
	ASSERT_EQ(0, configure("video_size 641x480\n"));
	EXPECT_EQ(640u, cfg().video.width);
	EXPECT_TRUE(log.has("conf: video_size: should be multiple of 2"
			    " (641 x 480)\n", LEVEL_WARN));

	ConfText t("video_size 320x240\n");
	EXPECT_EQ(EINVAL, conf_get_vidsz(t.get(), "video_size", nullptr));
}

TEST_F(ConfTest, DeprecatedJitterBufferDelayIsReported)
{
	// The old keys are only reported, and their values are not used: the minimum delay stays at
	// its default 100 instead of becoming 5.
	ASSERT_EQ(0, configure("audio_jitter_buffer_delay 5-10\n"
			       "video_jitter_buffer_delay 5-10\n"));
	EXPECT_TRUE(log.has("config: audio_jitter_buffer_delay is deprecated,"
			    " use audio_jitter_buffer_ms and"
			    " audio_jitter_buffer_size\n", LEVEL_WARN));
	EXPECT_TRUE(log.has("config: video_jitter_buffer_delay is deprecated,"
			    " use video_jitter_buffer_ms and"
			    " video_jitter_buffer_size\n", LEVEL_WARN));
	EXPECT_EQ(100u, cfg().avt.audio.jbuf_del.min);
}

TEST_F(ConfTest, LongTextsAreCutToTheirField)
{
	// The field has room for 63 characters and the terminator, so the remaining 37 are dropped
	// without an error.
	const std::string listen(100, 'a');
	ASSERT_EQ(0, configure("sip_listen " + listen + "\n"));
	EXPECT_EQ(listen.substr(0, 63), std::string(cfg().sip.local));
}

TEST_F(ConfTest, BitMasks)
{
	// Bits count from 0, so the lowest and the highest give 0x80000001. The limit matters because
	// shifting a 32-bit value by 32 is undefined in C.
	uint32_t mask = 0;
	u32mask_enable(&mask, 0, true);
	u32mask_enable(&mask, 31, true);
	u32mask_enable(&mask, 32, true); /* no such bit: ignored */
	EXPECT_EQ(0x80000001u, mask);
	EXPECT_TRUE(u32mask_enabled(mask, 31));
	EXPECT_FALSE(u32mask_enabled(mask, 1));
	// With all bits set, a position outside the mask still reads as false.
	EXPECT_FALSE(u32mask_enabled(0xffffffffu, 32));

	u32mask_enable(&mask, 0, false);
	EXPECT_EQ(0x80000000u, mask);
	// There is no result to compare; the call only has to return when given no mask.
	u32mask_enable(nullptr, 3, true);
}

TEST_F(ConfTest, PopulatedCountsAfterLoadingModules)
{
	// A bare list element without a codec behind it is enough, as the test looks only at the
	// number of entries. With the two codecs of the g711 module it makes the 3 expected below.
	struct le extra = LE_INIT;
	list_append(svua_aucodecl(), &extra, nullptr);

	ASSERT_EQ(0, configure("module g711.so\n"));
	ASSERT_EQ(0, conf_modules());
	// The element lives on the stack and must leave the engine's list before the test returns.
	list_unlink(&extra);
	mod_close();

	std::vector<std::string> populated;
	// Loading may log other lines too, so only the counts are kept, in the order in which they
	// were logged.
	for (const std::string &t : log.texts())
		if (t.rfind("Populated", 0) == 0)
			populated.push_back(t);
	EXPECT_EQ((std::vector<std::string>{
			  "Populated 3 audio codecs\n",
			  "Populated 0 audio filters\n",
			  "Populated 0 video codecs\n",
			  "Populated 0 video filters\n",
		  }),
		  populated);
}

TEST_F(ConfTest, ModulesWithoutConfigurationFail)
{
	// Nothing was configured, so the look-up of the object logs the first line and conf_modules
	// adds its own. Only the start of the second is compared, as an error text follows in the
	// brackets.
	EXPECT_EQ(EINVAL, conf_modules());
	EXPECT_TRUE(log.has("conf: no config object\n", LEVEL_WARN));
	EXPECT_TRUE(log.has_prefix("conf: configure module parse error ("));
}

class ConfLoadFileTest : public ::testing::Test {
protected:
	TempDir dir;
};

TEST_F(ConfLoadFileTest, ReadsTheWholeFile)
{
	// The sizes include an empty file, which is read without an error, and files of 1024 bytes and
	// more. The letters repeat every 26 bytes and 1024 is 39 * 26 + 10, so blocks of that size put
	// in the wrong order would not match the text.
	for (size_t size : {0u, 1u, 1024u, 3000u}) {
		std::string text;
		for (size_t i = 0; i < size; i++)
			text += (char)('a' + i % 26);
		const std::string path = dir.file("f" + std::to_string(size));
		ASSERT_TRUE(write_text_file(path, text));

		struct mbuf *mb = nullptr;
		ASSERT_EQ(0, conf_loadfile(&mb, path.c_str())) << size;
		// The position has to be at the start, ready for reading, and the end gives the file's
		// length. The comparison uses that length and does not count on a terminator.
		EXPECT_EQ(0u, mb->pos);
		EXPECT_EQ(text, std::string((const char *)mb->buf, mb->end));
		mem_deref(mb);
	}
}

TEST_F(ConfLoadFileTest, Failures)
{
	struct mbuf *mb = nullptr;
	EXPECT_EQ(ENOENT, conf_loadfile(&mb, dir.file("missing").c_str()));
	EXPECT_EQ(EISDIR, conf_loadfile(&mb, dir.path().c_str()));
	EXPECT_EQ(EINVAL, conf_loadfile(nullptr, dir.path().c_str()));
	EXPECT_EQ(EINVAL, conf_loadfile(&mb, nullptr));
	// None of the failures leaves a buffer behind, so there is nothing to release.
	EXPECT_EQ(nullptr, mb);
}

} // namespace
