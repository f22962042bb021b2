// Lines of the core: the checks of an account description, the line as
// "account.list" tells it, and the start that finds no local address for
// its transports.
#include "line_fixture.h"

#include <openssl/evp.h>

namespace {

// GoogleTest builds a new fixture for each test, so every test starts a core of its own in SetUp()
// and sees no lines from another.
class AccountTest : public LineFixture {
protected:
	void SetUp() override { start_core(); }

	/* A line that does not register: nothing goes on the wire. */
	static std::string desc(const std::string &members)
	{
		// The comma is written only when members follow. An empty argument gives
		// {"register":false}, and "id":"a" gives {"register":false,"id":"a"}.
		return "{\"register\":false" +
		       (members.empty() ? "" : "," + members) + "}";
	}
};

TEST_F(AccountTest, DescriptionsAreCheckedMemberByMember)
{
	// An MD5 hash has 32 hex digits and a SHA-256 hash 64. The rows cross the two lengths with the
	// two algorithms, and without "ha1_algorithm" the MD5 length is the one accepted.
	const std::string hex32(32, 'a'), hex64(64, 'b');
	// Every row uses the id "a" or none. Schemes, transports, encryption and algorithm names are
	// accepted in any case. Some rules tie members together: "proxy2" needs "proxy", and a
	// password excludes "ha1". A malformed codec name is "invalid", while a well-formed one that
	// is not loaded is "unknown_codec", however long it is.
	const struct {
		const char *what;
		std::string members;
		const char *error; /* nullptr: accepted */
	} cases[] = {
		{"minimal", R"("id":"a","uri":"sip:alice@example.com")", nullptr},
		{"sips, any case", R"("id":"a","uri":"SIPS:alice@example.com")",
		 nullptr},
		{"no id", R"("uri":"sip:alice@example.com")", "invalid"},
		{"empty id", R"("id":"","uri":"sip:alice@example.com")",
		 "invalid"},
		{"no uri", R"("id":"a")", "invalid"},
		{"tel: uri", R"("id":"a","uri":"tel:+15551234567")", "invalid"},
		{"space in uri", R"("id":"a","uri":"sip:alice @example.com")",
		 "invalid"},
		{"angle bracket in uri",
		 R"("id":"a","uri":"sip:alice@example.com>")", "invalid"},
		{"uri not a string", R"("id":"a","uri":5)", "invalid"},
		{"proxy", R"("id":"a","uri":"sip:a@b.c","proxy":"sip:p.b.c;lr")",
		 nullptr},
		{"bad proxy", R"("id":"a","uri":"sip:a@b.c","proxy":"http://p")",
		 "invalid"},
		{"proxy2 without proxy",
		 R"("id":"a","uri":"sip:a@b.c","proxy2":"sip:q.b.c")", "invalid"},
		{"transport TLS", R"("id":"a","uri":"sip:a@b.c","transport":"TLS")",
		 nullptr},
		{"transport sctp",
		 R"("id":"a","uri":"sip:a@b.c","transport":"sctp")", "invalid"},
		{"no media encryption",
		 R"("id":"a","uri":"sip:a@b.c","media_encryption":"NONE")",
		 nullptr},
		{"media encryption",
		 R"("id":"a","uri":"sip:a@b.c","media_encryption":"srtp-mand")",
		 nullptr},
		{"media encryption in capitals",
		 R"("id":"a","uri":"sip:a@b.c","media_encryption":"DTLS_SRTP")",
		 nullptr},
		{"unknown media encryption",
		 R"("id":"a","uri":"sip:a@b.c","media_encryption":"zrtp")",
		 "invalid"},
		{"codec name with a blank",
		 R"("id":"a","uri":"sip:a@b.c","codecs":["PC MU"])", "invalid"},
		{"codecs", R"("id":"a","uri":"sip:a@b.c",)"
		 R"("codecs":["pcmu","opus/48000/2","PCMA"])", nullptr},
		{"codec that is not loaded",
		 R"("id":"a","uri":"sip:a@b.c","codecs":["PCMU","G729"])",
		 "unknown_codec"},
		{"codec list too long", R"("id":"a","uri":"sip:a@b.c","codecs":[")" +
		 std::string(300, 'x') + "/8000\"]", "unknown_codec"},
		{"negative expires", R"("id":"a","uri":"sip:a@b.c","expires":-1)",
		 "invalid"},
		{"line as text", R"("id":"a","uri":"sip:a@b.c","line":"2")",
		 "invalid"},
		{"caller id of 11 digits with +",
		 R"("id":"a","uri":"sip:a@b.c","caller_id":"+15551234567")",
		 nullptr},
		{"caller id of 21 digits",
		 R"("id":"a","uri":"sip:a@b.c","caller_id":"123456789012345678901")",
		 "invalid"},
		{"display name with a quote",
		 R"("id":"a","uri":"sip:a@b.c","display_name":"Al\"ice")",
		 "invalid"},
		{"display name with a line break",
		 R"("id":"a","uri":"sip:a@b.c","display_name":"Al\r\nX: y")",
		 "invalid"},
		{"auth user with a quote",
		 R"("id":"a","uri":"sip:a@b.c","auth_user":"al\"ice")", "invalid"},
		{"password", R"("id":"a","uri":"sip:a@b.c","password":"s3cret")",
		 nullptr},
		{"password in hash form",
		 R"("id":"a","uri":"sip:a@b.c","password":"HA1:md5:x")", "invalid"},
		{"password with ha1",
		 R"("id":"a","uri":"sip:a@b.c","password":"x","ha1":")" + hex32 +
		 "\"", "invalid"},
		{"md5 ha1", R"("id":"a","uri":"sip:a@b.c","ha1":")" + hex32 + "\"",
		 nullptr},
		{"sha-256 ha1",
		 R"("id":"a","uri":"sip:a@b.c","ha1_algorithm":"SHA-256","ha1":")" +
		 hex64 + "\"", nullptr},
		{"md5-sized ha1 for sha-256",
		 R"("id":"a","uri":"sip:a@b.c","ha1_algorithm":"sha-256","ha1":")" +
		 hex32 + "\"", "invalid"},
		{"sha-256-sized ha1 for md5",
		 R"("id":"a","uri":"sip:a@b.c","ha1":")" + hex64 + "\"", "invalid"},
		{"ha1 with a non-hex digit",
		 R"("id":"a","uri":"sip:a@b.c","ha1":"g)" + hex32.substr(1) + "\"",
		 "invalid"},
		{"unknown ha1 algorithm",
		 R"("id":"a","uri":"sip:a@b.c","ha1_algorithm":"sha-512","ha1":")" +
		 hex32 + "\"", "invalid"},
	};

	for (const auto &c : cases) {
		SCOPED_TRACE(c.what);
		Json r = add(desc(c.members));
		ASSERT_TRUE(r.valid());
		// An accepted line is removed at once. Otherwise the next row with the id "a" would fail
		// with "exists" and not for the reason it tests.
		if (!c.error) {
			EXPECT_TRUE(r.boolean("ok")) << r.text();
			ASSERT_TRUE(core.command("account.remove",
						 "\"account\":\"a\"")
					    .boolean("ok"));
			continue;
		}
		EXPECT_FALSE(r.boolean("ok"));
		EXPECT_EQ(c.error, r.str("error")) << r.text();
	}
	/* No line was left behind by a refused description. */
	Json list = core.command("account.list");
	// The accepted lines were removed in the loop, so anything still listed would come from a
	// description that was refused.
	EXPECT_EQ(0u, list.obj("data").obj("accounts").count()) << list.text();
}

TEST_F(AccountTest, DuplicateIdAndMissingObject)
{
	ASSERT_TRUE(add(desc(R"("id":"a","uri":"sip:a@b.c")")).boolean("ok"));
	// The URI differs from the first line's, so it is the id alone that makes a duplicate.
	Json dup = add(desc(R"("id":"a","uri":"sip:x@b.c")"));
	EXPECT_EQ("exists", dup.str("error"));

	// An array in place of the description object is refused like a bad description.
	Json none = core.command("account.add", "\"account\":[1]");
	EXPECT_EQ("invalid", none.str("error"));

	// Commands that name a line answer "no_account" for an unknown id, and do not pass over it as
	// already done.
	for (const char *cmd : {"account.remove", "account.register",
				"account.unregister"}) {
		Json r = core.command(cmd, "\"account\":\"nope\"");
		EXPECT_EQ("no_account", r.str("error")) << cmd;
	}
}

TEST_F(AccountTest, ListDescribesTheLines)
{
	// Four caller ids go in and two come out: the one with the six-digit number and the bare text
	// are dropped, while the line itself is still accepted.
	ASSERT_TRUE(add(desc(
		R"("id":"a","uri":"sip:alice@example.com;transport=tcp",)"
		R"("line":2,"display_name":"Alice","caller_id":"+15551230000",)"
		R"("caller_ids":[{"number":"5551230001","main":true,"x":1},)"
		R"({"number":"555123"},"text",)"
		R"({"number":"5551230002","label":"Shop","e911":true}])"))
			.boolean("ok"));
	// A line number of 150 does not refuse the description. The number is left out of the list
	// instead, as checked below.
	ASSERT_TRUE(add(desc(R"("id":"b","uri":"sip:bob@example.com","line":150)"))
			.boolean("ok"));

	Json list = core.command("account.list");
	// The list keeps the order in which the lines were added, so "a" is at index 0 and "b" at 1.
	Json a = list.obj("data").obj("accounts").obj("0");
	Json b = list.obj("data").obj("accounts").obj("1");
	EXPECT_EQ("a", a.str("id"));
	// The address of record is the URI without its parameters, so ";transport=tcp" is gone.
	EXPECT_EQ("sip:alice@example.com", a.str("aor"));
	EXPECT_FALSE(a.boolean("registered"));
	EXPECT_EQ(2, a.num("line"));
	EXPECT_EQ("Alice", a.str("display_name"));
	EXPECT_EQ("+15551230000", a.str("caller_id"));
	Json ids = a.obj("caller_ids");
	ASSERT_EQ(2u, ids.count()) << a.text();
	/* Only the known members, in their order. */
	EXPECT_EQ((std::vector<std::string>{"number", "main", "e911"}),
		  ids.obj("0").keys());
	EXPECT_EQ("5551230001", ids.obj("0").str("number"));
	EXPECT_TRUE(ids.obj("0").boolean("main"));
	EXPECT_FALSE(ids.obj("0").boolean("e911"));
	EXPECT_EQ("Shop", ids.obj("1").str("label"));
	EXPECT_TRUE(ids.obj("1").boolean("e911"));

	EXPECT_EQ("b", b.str("id"));
	EXPECT_FALSE(b.has("line")) << b.text();
	EXPECT_FALSE(b.has("caller_ids"));
	// This line does not register, and no "server" is told for it.
	EXPECT_FALSE(a.has("server"));
}

/* A registering line gets a REGISTER Call-ID from the installation's
 * instance id, which is kept in "instance.json" of the data folder: each
 * folder has its own, the same at every start, also when one process
 * starts the core on several folders in turn. */
TEST_F(AccountTest, InstanceIdIsKept)
{
	// Written out in full because desc() would put "register":false in it, and this test needs a
	// line that registers.
	const std::string line = R"({"id":"a","uri":"sip:a@127.0.0.1:9","expires":0})";
	// Reads the file anew at each call, so it gives what is stored at that moment.
	const auto id_in = [](const TempDir &folder) {
		const std::string text = read_text_file(folder.file("instance.json"));
		return Json(text).str("id");
	};
	ASSERT_TRUE(add(line).boolean("ok"));
	const std::string first = id_in(dir);
	EXPECT_EQ(32u, first.size());

	core.stop();
	// Lives until the end of the test. By then the core is back on the first folder, so this one
	// can be deleted while the core still runs.
	TempDir other;
	ASSERT_EQ(0, core.start("{\"net_interface\":\"127.0.0.1\",\"transports\":\"udp\","
				"\"audio\":{\"driver\":\"aufile\"},\"data_dir\":\"" +
				other.path() + "\"}"));
	ASSERT_TRUE(add(line).boolean("ok"));
	const std::string second = id_in(other);
	EXPECT_EQ(32u, second.size());
	// The second start is in the same process, so an id kept in memory from the first would show
	// up here as equal.
	EXPECT_NE(first, second);

	core.stop();
	// Back on the first folder, the id must come from its file again and not from the start in
	// between.
	start_core();
	ASSERT_TRUE(add(line).boolean("ok"));
	EXPECT_EQ(first, id_in(dir));
}

// Uses a harness of its own, because the fixture would already have started the core on a usable
// address.
TEST(AccountStartTest, NoUsableAddressFailsTheStart)
{
	TempDir dir;
	CoreHarness core;
	// The address comes from a block reserved for documentation, so no interface of the machine
	// should have it. The start must return the error itself and not succeed without a transport.
	EXPECT_EQ(EADDRNOTAVAIL,
		  core.start("{\"net_interface\":\"203.0.113.77\",\"audio\":"
			     "{\"driver\":\"aufile\"},\"data_dir\":\"" +
			     dir.path() + "\"}"));
	// The failure is also told as an event, for listeners that do not see the return value.
	Json failed = core.wait_event("core.failed", std::chrono::seconds(1));
	EXPECT_TRUE(failed.valid());
	bool told = false;
	// rfind() with position 0 matches only at the start of the message, so the rest of the text
	// may vary. One matching line among the log events is enough.
	for (const Json &ev : core.events_named("log"))
		told |= ev.str("msg").rfind("ua: no SIP transport", 0) == 0;
	EXPECT_TRUE(told);
}

} // namespace
