// Support report upload against the local service: the command's checks,
// the report request with its description, the attachments one at a time,
// and the outcome event for each kind of reply.
#include "service_fixture.h"

#include <fstream>

namespace {

class ReportUpload : public ServiceFixture {
protected:
	std::string file(const std::string &name, const std::string &content)
	{
		const std::string path = dir.path() + "/" + name;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}
	Json report(const std::string &args)
	{
		return core.command("prov.report", args);
	}
	std::string archive_arg()
	{
		return "\"file\":\"" + file("report.gz", "\x1f\x8b gzip bytes") +
		       "\"";
	}
	static std::string description(const svc::Request &r)
	{
		const std::string b64 = r.header("X-Report");
		uint8_t out[1024];
		size_t n = sizeof(out);
		if (base64_decode(b64.data(), b64.size(), out, &n))
			return "";
		return std::string((const char *)out, n);
	}
};

TEST_F(ReportUpload, RefusesAnInactiveComputerAndAMissingArchive)
{
	start_core();
	EXPECT_EQ("not_active", report(archive_arg()).str("error"));
	enrol_by_key();
	EXPECT_EQ("no_file", report("\"file\":\"/nonexistent/r.gz\"").str("error"));
	EXPECT_EQ("no_file", report("\"file\":\"\"").str("error"));
	EXPECT_EQ("no_file", report("\"tag\":\"x\"").str("error"));
	EXPECT_EQ("no_file", report("\"file\":\"" + file("empty.gz", "") + "\"")
				     .str("error"));
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/reports"));
}

/* The archive goes with the device's credentials and the description in
 * its header, without User-Agent or Accept; each attachment follows with
 * the type its name gives. An empty "kind" is left out. */
TEST_F(ReportUpload, SendsTheArchiveThenEachAttachment)
{
	start_core();
	enrol_by_key();
	const std::string png = file("shot.png", "PNG!"), voice = file("v.m4a", "M4A");
	ASSERT_TRUE(report(archive_arg() +
		",\"tag\":\"support\",\"summary\":\"No audio\",\"note\":\"since 9\","
		"\"app_version\":\"1.2\",\"kind\":\"\",\"attachments\":["
		"{\"name\":\"screen.png\",\"file\":\"" + png + "\"},"
		"{\"name\":\"voice\",\"file\":\"" + voice + "\"},"
		"{\"name\":\"no-file\"},7]").boolean("ok"));
	const Json ev = wait("prov.report");
	ASSERT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ("support", ev.str("tag"));
	EXPECT_EQ(0u, ev.str("ref").find("REP-"));
	EXPECT_EQ(2u, ev.obj("attached").count());
	EXPECT_EQ("screen.png", ev.obj("attached").str("0"));
	EXPECT_EQ("voice", ev.obj("attached").str("1"));
	EXPECT_EQ(0u, ev.obj("missing").count());

	const svc::Request post = service.routes().requests("POST", "/v1/reports").at(0);
	EXPECT_EQ("{\"summary\":\"No audio\",\"note\":\"since 9\",\"app_version\":\"1.2\"}",
		  description(post));
	EXPECT_EQ("application/gzip", post.header("Content-Type"));
	EXPECT_EQ(0u, post.header("Authorization").find("Bearer "));
	EXPECT_FALSE(post.has_header("User-Agent"));
	EXPECT_FALSE(post.has_header("Accept"));
	EXPECT_EQ("\x1f\x8b gzip bytes", post.body);

	const auto puts = service.routes().requests("PUT", "/v1/reports/*/attachments/*");
	ASSERT_EQ(2u, puts.size());
	EXPECT_EQ("/v1/reports/" + ev.str("ref") + "/attachments/screen.png", puts[0].path);
	EXPECT_EQ("image/png", puts[0].header("Content-Type"));
	EXPECT_EQ("PNG!", puts[0].body);
	EXPECT_EQ("audio/mp4", puts[1].header("Content-Type"));
}

/* An attachment that fails is listed as missing and the next one is still
 * sent; a name that could leave its place in the URL is never sent. */
TEST_F(ReportUpload, FailedOrUnsafeAttachmentsAreMissing)
{
	start_core();
	enrol_by_key();
	const std::string f = file("a.m4a", "audio");
	service.routes().script("PUT", "/v1/reports/*/attachments/first", {500, "{}"});
	std::string atts = "{\"name\":\"first\",\"file\":\"" + f + "\"}";
	for (const char *bad : {"a/b", "a?b", "a#b", "a%2e", "a b", "a\\r\\nX: y",
				"..", "empty"})
		atts += std::string(",{\"name\":\"") + bad + "\",\"file\":\"" +
			(std::string(bad) == "empty" ? file("e", "") : f) + "\"}";
	atts += ",{\"name\":\"\",\"file\":\"" + f + "\"}";
	atts += ",{\"name\":\"last\",\"file\":\"" + f + "\"}";
	ASSERT_TRUE(report(archive_arg() + ",\"attachments\":[" + atts + "]")
			    .boolean("ok"));
	const Json ev = wait("prov.report");
	ASSERT_TRUE(ev.boolean("ok")) << ev.text();
	EXPECT_EQ(1u, ev.obj("attached").count());
	EXPECT_EQ("last", ev.obj("attached").str("0"));
	const Json missing = ev.obj("missing");
	EXPECT_EQ(9u, missing.count()) << ev.text();
	EXPECT_EQ("first", missing.str("0"));
	/* Only "first" and "last" were put into a URL. */
	std::vector<std::string> sent;
	for (const svc::Request &r : service.routes().log())
		if (r.method == "PUT")
			sent.push_back(r.path.substr(r.path.rfind('/') + 1));
	EXPECT_EQ((std::vector<std::string>{"first", "last"}), sent);
}

TEST_F(ReportUpload, FailuresNameTheirCause)
{
	start_core();
	enrol_by_key();
	struct Case {
		svc::Scripted reply;
		const char *error;
		int status;
	} cases[] = {
		{{500, "oops"}, "failed", 500},
		{{413, "{\"error\":{\"code\":\"too_large\"}}"}, "too_large", 413},
		{{201, "{}"}, "failed", 201},
	};
	for (const Case &c : cases) {
		service.routes().clear_scripts();
		service.routes().script("POST", "/v1/reports", c.reply);
		const size_t from = core.event_count();
		ASSERT_TRUE(report(archive_arg() + ",\"tag\":\"t\"").boolean("ok"));
		const Json ev = wait("prov.report", from);
		EXPECT_FALSE(ev.boolean("ok")) << c.reply.body;
		EXPECT_EQ("t", ev.str("tag"));
		EXPECT_EQ(c.error, ev.str("error")) << c.reply.body;
		EXPECT_EQ(c.status, ev.num("status")) << c.reply.body;
	}
	service.stop();
	const size_t from = core.event_count();
	ASSERT_TRUE(report(archive_arg()).boolean("ok"));
	const Json down = wait("prov.report", from);
	EXPECT_EQ("unreachable", down.str("error"));
	EXPECT_FALSE(down.has("status"));
}

/* A report refused because the computer was replaced revokes it, and no
 * report event is sent. */
TEST_F(ReportUpload, ARevokingAnswerRevokesWithoutAnEvent)
{
	start_core();
	enrol_by_key();
	service.routes().script("POST", "/v1/reports",
		{401, "{\"error\":{\"code\":\"device_replaced\"}}"});
	const size_t from = core.event_count();
	ASSERT_TRUE(report(archive_arg()).boolean("ok"));
	EXPECT_EQ("device_replaced", wait("prov.revoked", from).str("reason"));
	EXPECT_FALSE(core.wait_event("prov.report", ms(500), from).valid());
}

} // namespace
