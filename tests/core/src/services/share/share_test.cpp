// Shared links against the local service: the checks of "share.create",
// the create request, the uploads to the pre-signed links, and the
// outcome of each kind of failure; listing and turning links off.
#include "service_fixture.h"

#include <fstream>

namespace {

/* JSON text with "\\/" written "/". */
std::string unescaped(std::string s)
{
	for (size_t at; (at = s.find("\\/")) != std::string::npos;)
		s.erase(at, 1);
	return s;
}

class Share : public ServiceFixture {
protected:
	void SetUp() override
	{
		ServiceFixture::SetUp();
		start_core();
	}
	/* A file of n bytes (filled with c) in the test folder; its path. */
	std::string file(const std::string &name, size_t n, char c = 'x')
	{
		const std::string path = dir.path() + "/" + name;
		std::ofstream(path, std::ios::binary) << std::string(n, c);
		return path;
	}
	static std::string entry(const std::string &path,
				 const std::string &type = "image/jpeg")
	{
		return "{\"path\":\"" + path + "\",\"type\":\"" + type + "\"}";
	}
	Json create(const std::string &args)
	{
		return core.command("share.create", args);
	}
	/* The outcome event of job ref. */
	Json outcome(const std::string &ref, size_t from)
	{
		return core.wait_for([&](const Json &e) {
			return (e.str("ev") == "share.ready" ||
				e.str("ev") == "share.failed") &&
			       e.str("ref") == ref;
		}, ms(15000), from);
	}
};

TEST_F(Share, TwoPhotosBecomeOneLink)
{
	enrol_by_key();
	const std::string a = file("a.jpg", 1000, 'a');
	const std::string b = file("b.png", 2000, 'b');
	const size_t from = core.event_count();
	const Json r = create("\"files\":[" + entry(a) + "," +
			      "{\"path\":\"" + b + "\",\"type\":\"image/png\","
			      "\"name\":\"beach.png\"}]");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const std::string ref = r.obj("data").str("ref");
	EXPECT_EQ("s1", ref);
	const Json ev = outcome(ref, from);
	ASSERT_EQ("share.ready", ev.str("ev")) << ev.text();
	EXPECT_EQ(2, ev.num("count"));
	EXPECT_EQ("hour", ev.str("mode"));
	EXPECT_EQ(1765600000, ev.num("expires_at"));
	const std::string id = ev.str("id");
	EXPECT_EQ("https://share.example/" + id, ev.str("url"));
	EXPECT_EQ(std::string(1000, 'a'), service.shares().uploaded(id, 0));
	EXPECT_EQ(std::string(2000, 'b'), service.shares().uploaded(id, 1));
	EXPECT_EQ("{\"files\":[{\"name\":\"a.jpg\",\"type\":\"image/jpeg\","
		  "\"size\":1000},{\"name\":\"beach.png\",\"type\":\"image/png\","
		  "\"size\":2000}],\"mode\":\"hour\"}",
		  unescaped(service.routes().requests("POST", "/v1/shares")
				    .at(0).body));
	/* The uploads carry no credentials. */
	for (const auto &put : service.routes().requests("PUT", "/upload/*/*"))
		EXPECT_FALSE(put.has_header("Authorization"));
}

TEST_F(Share, TheCommandChecksFilesBeforeAnyRequest)
{
	const std::string small = file("s.jpg", 10);
	const std::string limit = file("limit.jpg", 10485760);
	const std::string over = file("over.jpg", 10485761);
	const std::string empty = file("empty.jpg", 0);
	std::string twenty, twenty_one;
	for (int i = 0; i < 21; i++)
		(i < 20 ? twenty : twenty_one) += (i ? "," : "") + entry(small);
	twenty_one = twenty + twenty_one;
	struct Case {
		std::string args;
		const char *error;
	} cases[] = {
		{"\"path\":\"" + small + "\",\"type\":\"image/jpeg\",\"mode\":\"week\"",
		 "invalid"},
		{"\"files\":[]", "invalid"},
		{"\"files\":[\"" + small + "\"]", "invalid"},
		{"\"files\":[{\"path\":\"" + small + "\"}]", "invalid"},
		{"\"files\":" + entry(small), "invalid"},
		{"\"files\":[" + twenty_one + "]", "too_many"},
		{"\"files\":[" + entry(over) + "]", "too_large"},
		{"\"files\":[" + entry(empty) + "]", "file_missing"},
		{"\"files\":[" + entry(dir.path() + "/none.jpg") + "]", "file_missing"},
		{"\"files\":[" + twenty + "]", "not_active"},
		{"\"files\":[" + entry(limit) + "]", "not_active"},
	};
	for (const Case &c : cases)
		EXPECT_EQ(c.error, create(c.args).str("error")) << c.args.substr(0, 80);
	EXPECT_EQ(0u, service.routes().count("POST", "/v1/shares"));

	enrol_by_key();
	const size_t from = core.event_count();
	const Json r = create("\"files\":[" + entry(limit) + "],\"mode\":\"once\"");
	ASSERT_TRUE(r.boolean("ok"));
	const Json ev = outcome(r.obj("data").str("ref"), from);
	EXPECT_EQ("share.ready", ev.str("ev"));
	EXPECT_EQ("once", ev.str("mode"));
	EXPECT_EQ(10485760u, service.shares().uploaded(ev.str("id"), 0).size());
}

TEST_F(Share, CreateRepliesThatFailTheJob)
{
	enrol_by_key();
	const std::string a = file("a.jpg", 10), b = file("b.jpg", 10),
			  c = file("c.jpg", 10);
	const std::string three = "\"files\":[" + entry(a) + "," + entry(b) +
				  "," + entry(c) + "]";
	struct Case {
		svc::Scripted reply;
		const char *code;
	} cases[] = {
		{{404, ""}, "attachments_off"},
		{{404, "{\"error\":{\"code\":\"quota\"}}"}, "quota"},
		{{500, "{}"}, "refused"},
		{{201, "{\"url\":\"u\",\"uploads\":[\"https://x/1\",\"https://x/2\","
		  "\"https://x/3\"]}"}, "refused"},
		{{201, "{\"id\":\"L\",\"url\":\"u\",\"uploads\":[\"https://x/1\","
		  "\"https://x/2\"]}"}, "refused"},
		{{201, "{\"id\":\"L\",\"url\":\"u\",\"upload_url\":\"https://x/1\"}"},
		 "refused"},
	};
	for (const Case &k : cases) {
		service.routes().clear_scripts();
		service.routes().script("POST", "/v1/shares", k.reply);
		const size_t from = core.event_count();
		const Json r = create(three);
		ASSERT_TRUE(r.boolean("ok"));
		const Json ev = outcome(r.obj("data").str("ref"), from);
		EXPECT_EQ("share.failed", ev.str("ev"));
		EXPECT_EQ(k.code, ev.str("code")) << k.reply.body;
	}
	EXPECT_EQ(0u, service.routes().count("PUT", "*"));
}

TEST_F(Share, OneFileGoesToTheSingleUploadLink)
{
	enrol_by_key();
	const std::string a = file("a.jpg", 321);
	const std::string put_url = service.url() + "/upload/L9/0";
	service.routes().script("POST", "/v1/shares",
				{201, "{\"id\":\"L9\",\"url\":\"u\",\"mode\":"
				      "\"days\",\"upload_url\":\"" + put_url + "\"}"});
	service.routes().script("PUT", "/upload/L9/0", {200, ""});
	const size_t from = core.event_count();
	const Json r = create("\"path\":\"" + a + "\",\"type\":\"image/jpeg\"");
	const Json ev = outcome(r.obj("data").str("ref"), from);
	EXPECT_EQ("share.ready", ev.str("ev"));
	EXPECT_EQ("days", ev.str("mode"));
	EXPECT_EQ(0, ev.num("expires_at"));
	const auto puts = service.routes().requests("PUT", "/upload/L9/0");
	ASSERT_EQ(1u, puts.size());
	EXPECT_EQ(321u, puts[0].body.size());
	EXPECT_EQ("image/jpeg", puts[0].header("Content-Type"));
}

TEST_F(Share, UploadsThatFailTheJob)
{
	enrol_by_key();
	const std::string a = file("a.jpg", 100), b = file("b.jpg", 100);
	const std::string two = "\"files\":[" + entry(a) + "," + entry(b) + "]";

	/* The second file is refused by its upload link. */
	service.routes().script("PUT", "/upload/*/1", {500, ""});
	size_t from = core.event_count();
	Json ev = outcome(create(two).obj("data").str("ref"), from);
	EXPECT_EQ("upload_failed", ev.str("code"));
	EXPECT_EQ(2u, service.routes().count("PUT", "/upload/*/*"));

	/* A file replaced by another size while the service answers. */
	service.routes().clear_scripts();
	service.routes().script("POST", "/v1/shares",
				{201, "{\"id\":\"L7\",\"url\":\"u\",\"uploads\":["
				      "\"https://127.0.0.1:1/a\",\"https://127.0.0.1:1/b\"]}",
				 "", 800});
	from = core.event_count();
	const Json r = create(two);
	file("a.jpg", 99);
	ev = outcome(r.obj("data").str("ref"), from);
	EXPECT_EQ("file_missing", ev.str("code"));

	/* An upload link nobody answers. */
	service.routes().clear_scripts();
	service.routes().script("POST", "/v1/shares",
				{201, "{\"id\":\"L8\",\"url\":\"u\",\"uploads\":["
				      "\"https://127.0.0.1:1/a\",\"https://127.0.0.1:1/b\"]}"});
	file("a.jpg", 100);
	from = core.event_count();
	ev = outcome(create(two).obj("data").str("ref"), from);
	EXPECT_EQ("network", ev.str("code"));
}

TEST_F(Share, ListAndTurnOff)
{
	EXPECT_EQ("not_active", core.command("share.list").str("error"));
	enrol_by_key();
	const std::string a = file("a.jpg", 10);
	size_t from = core.event_count();
	const Json ready = outcome(create("\"path\":\"" + a +
					  "\",\"type\":\"image/jpeg\"")
					   .obj("data").str("ref"), from);
	const std::string id = ready.str("id");

	from = core.event_count();
	ASSERT_TRUE(core.command("share.list").boolean("ok"));
	EXPECT_EQ(1u, wait("share.list", from).obj("shares").count());

	service.routes().script("GET", "/v1/shares", {200, "{}"}, 1);
	from = core.event_count();
	ASSERT_TRUE(core.command("share.list").boolean("ok"));
	const Json none = wait("share.list", from);
	EXPECT_EQ(ODICT_ARRAY, none.type("shares"));
	EXPECT_EQ(0u, none.obj("shares").count());

	service.routes().script("GET", "/v1/shares", {404, ""}, 1);
	from = core.event_count();
	ASSERT_TRUE(core.command("share.list").boolean("ok"));
	const Json off = wait("share.failed", from);
	EXPECT_EQ("list", off.str("op"));
	EXPECT_EQ("attachments_off", off.str("code"));

	for (const char *bad : {"a/b", "a?b", "a#b", "a%2f", ""})
		EXPECT_EQ("invalid", core.command("share.delete",
			  std::string("\"share\":\"") + bad + "\"").str("error"));
	EXPECT_EQ("invalid", core.command("share.delete", "\"share\":\"" +
			     std::string(65, 'a') + "\"").str("error"));
	EXPECT_EQ(0u, service.routes().count("DELETE", "/v1/shares/*"));

	from = core.event_count();
	ASSERT_TRUE(core.command("share.delete", "\"share\":\"" + id + "\"")
			    .boolean("ok"));
	EXPECT_EQ(id, wait("share.deleted", from).str("id"));

	service.routes().script("DELETE", "/v1/shares/*", {410, ""}, 1);
	from = core.event_count();
	ASSERT_TRUE(core.command("share.delete", "\"share\":\"" + id + "\"")
			    .boolean("ok"));
	const Json failed = wait("share.failed", from);
	EXPECT_EQ(id, failed.str("id"));
	EXPECT_EQ("not_found", failed.str("code"));
}

} // namespace
