// The places look-up against the local service: numbers in international
// form, labels from the index and its buckets, one request per missing
// bucket, the calls told when a bucket arrives, bad replies and
// forgetting.
#include "../data_fixture.h"
#include "sipp.h"

#include "services/places/places_int.h"

#include <filesystem>

namespace {

// Ten digits get the country code 1 in front unless they start with 0: 514-555-1234 becomes
// 15145551234, 0145551234 is refused. A leading 9 or 011 before a full number is dropped, while 00
// is not taken as a prefix. Letters, non-ASCII bytes, too few digits and the 16 digits of
// +1234567890123456 give ENOENT.
TEST(PlacesNumber, IsInternationalDigitsOrNothing)
{
	const struct {
		const char *text;
		const char *number;   /* "" for ENOENT */
	} cases[] = {
		{"514-555-1234", "15145551234"},
		{"+1 514 555 1234", "15145551234"},
		{"15145551234", "15145551234"},
		{"9 514 555 1234", "15145551234"},
		{"011 1 514 555 1234", "15145551234"},
		{"sip:5145551234;user=phone@example.com", "15145551234"},
		{"tel:+33-1-42-68-53-00", "33142685300"},
		{"+33 1 42 68 53 00", "33142685300"},
		{"00 33 1 42 68 53 00", ""},
		{"555-1234", ""},
		{"1234", ""},
		{"123456789", ""},
		{"1-800-FLOWERS", ""},
		{"514 555 12\xc3\xa9", ""},
		{"+12", ""},
		{"+1234567890123456", ""},
		{"sip:", ""},
		{"0145551234", ""},
		{"442071234567", "442071234567"},
	};
	for (const auto &c : cases) {
		// One more than the most digits, for the terminating null.
		char out[PLACES_DIGITS_MAX + 1];
		const int err = places_normalise(out, c.text);
		EXPECT_EQ(c.number[0] ? 0 : ENOENT, err) << c.text;
		// The buffer is read on success only; after ENOENT nothing is expected of it.
		if (!err) {
			EXPECT_STREQ(c.number, out) << c.text;
		}
	}
}

// The index names the buckets there are, by the leading digits of numbers, such as 33 or 1514. A
// look-up answers at once with what is stored, counts the numbers still waiting for a bucket as
// pending and has the bucket fetched; places.changed with the bucket's key then tells that asking
// again is worthwhile.
class Places : public DataFixture {
protected:
	/* Enrolled, with the service's index taken. */
	void indexed()
	{
		clock.shorten("places.sync", 3000);
		start_core();
		const size_t from = core.event_count();
		enrol_by_key();
		// An empty key stands for the index itself. Look-ups must wait for it, since without an
		// index no bucket is known to ask for.
		ASSERT_TRUE(wait_with("places.changed", "key", "", from).valid());
	}
	Json lookup(const std::string &numbers)
	{
		// The caller writes the array's elements with their quotes, so a test can also pass one
		// that is no string.
		const Json r = core.command("places.lookup",
					    "\"numbers\":[" + numbers + "]");
		EXPECT_TRUE(r.boolean("ok")) << r.text();
		return r.obj("data");
	}
	/* Waits for the buckets of keys to arrive after a look-up. */
	void fetched(const std::vector<std::string> &keys, size_t from)
	{
		// Each wait starts from the same index, so the buckets may arrive in any order.
		for (const std::string &k : keys)
			ASSERT_TRUE(wait_with("places.changed", "key", k, from)
					    .valid()) << k;
	}
};

TEST_F(Places, LabelsFromTheIndexAndItsBuckets)
{
	indexed();
	const size_t from = core.event_count();
	const std::string numbers =
		"\"+33 1 42 68 53 00\",\"514-555-1234\",\"0033142685300\","
		"\"+33 4 91 00 00 00\",7,\"555-1234\"";
	const Json first = lookup(numbers);
	// Pending counts numbers, not buckets: two numbers under 33 and one under 1514 make 3. The 00
	// form, the bare 7 and the seven-digit number are passed over without failing the command.
	EXPECT_EQ(3, first.num("pending"));
	EXPECT_EQ(0u, first.obj("places").count());
	fetched({"33", "1514"}, from);

	const Json places = lookup(numbers).obj("places");
	EXPECT_EQ(3u, places.count());
	// Answers are keyed by the text as it was asked, not by its digits, so the caller finds its
	// own spelling again.
	const Json paris = places.obj("+33 1 42 68 53 00");
	EXPECT_EQ("Paris, France", paris.str("label"));
	EXPECT_EQ("FR", paris.str("country"));
	EXPECT_EQ("Paris", paris.str("place"));
	const Json mtl = places.obj("514-555-1234");
	EXPECT_EQ("Montréal", mtl.str("label"));
	EXPECT_EQ("CA", mtl.str("country"));
	// With no place known for the number, the label falls back to the country's name and the place
	// is empty.
	EXPECT_EQ("France", places.obj("+33 4 91 00 00 00").str("label"));
	EXPECT_EQ("", places.obj("+33 4 91 00 00 00").str("place"));
	EXPECT_FALSE(places.has("0033142685300"));
	// Numbers that cannot be used do not stay pending, or a caller would wait for them forever.
	EXPECT_EQ(0, lookup(numbers).num("pending"));
	EXPECT_FALSE(file_text("places/33.json").empty());

	EXPECT_EQ("invalid", core.command("places.lookup",
					  "\"numbers\":\"x\"").str("error"));
}

TEST_F(Places, OneRequestPerMissingBucket)
{
	indexed();
	svc::Scripted slow;
	slow.status = 200;
	// The prefix "33" maps to 0, the position of Lyon in "places", so any number under 33 is Lyon
	// here. The bucket gives the country only as FR; its name in the label comes from elsewhere.
	slow.body = "{\"version\":\"v1\",\"prefixes\":{\"33\":0},"
		    "\"places\":[[\"Lyon\",\"FR\"]]}";
	// Keeps the request on its way while the second look-up below is made.
	slow.delay_ms = 1500;
	service.routes().script("GET", "/v1/places/33", slow, 1);
	const size_t from = core.event_count();
	// The same number given twice counts twice, so three are pending on one bucket.
	const Json r = lookup("\"+33142685300\",\"+33142685300\","
			      "\"+33 4 72 00 00 00\"");
	EXPECT_EQ(3, r.num("pending"));
	EXPECT_EQ(1, lookup("\"+33142685300\"").num("pending"));
	fetched({"33"}, from);
	// Four numbers in two look-ups asked for the bucket, and one request was made.
	EXPECT_EQ(1u, service.routes().count("GET", "/v1/places/33"));
	EXPECT_EQ("Lyon, France",
		  lookup("\"+33142685300\"").obj("places").obj("+33142685300")
			  .str("label"));
}

TEST_F(Places, AMissingBucketIsAskedForOnce)
{
	indexed();
	service.routes().script("GET", "/v1/places/1416", {404, ""});
	const size_t from = core.event_count();
	EXPECT_EQ(1, lookup("\"416-555-1234\"").num("pending"));
	ASSERT_TRUE(logged("places: bucket 1416 not taken: not_found", from)
			    .valid());
	// The number stays pending after the 404, but the bucket is not requested a second time.
	EXPECT_EQ(1, lookup("\"416-555-1234\"").num("pending"));
	EXPECT_EQ(1u, service.routes().count("GET", "/v1/places/1416"));
}

TEST_F(Places, ACallIsToldItsPlaceWhenTheBucketArrives)
{
	indexed();
	// The account does not register, so the test needs no SIP server.
	ASSERT_TRUE(core.command("account.add",
				 "\"account\":{\"id\":\"l1\",\"uri\":"
				 "\"sip:alice@127.0.0.1\",\"register\":false}")
			    .boolean("ok"));
	// Nobody has to answer at the free port: the place depends on the dialled number alone.
	const Json r = core.command(
		"call.dial", "\"to\":\"sip:+33142685300@127.0.0.1:" +
		std::to_string(free_udp_port()) + "\"");
	ASSERT_TRUE(r.boolean("ok")) << r.text();
	const Json ev = wait("call.place");
	EXPECT_EQ(r.obj("data").str("call"), ev.str("call"));
	EXPECT_EQ("Paris, France", ev.str("label"));
	core.command("call.hangup", "\"call\":\"" + r.obj("data").str("call") +
		     "\"");
}

TEST_F(Places, ABadIndexLeavesTheStoredOneUntouched)
{
	indexed();
	const std::string before = file_text("places/index.json");
	// Were the stored index empty, the comparisons below would prove nothing.
	ASSERT_FALSE(before.empty());
	const struct {
		svc::Scripted reply;
		const char *fault;
	} cases[] = {
		{{200, "<html>"}, "not_json"},
		{{200, "{\"version\":\"v2\"}"}, "no_keys"},
		{{200, "{\"version\":\"v2\",\"keys\":[1]}"}, "bad_key"},
		{{200, "{\"version\":\"v2\",\"keys\":[\"1/../x\"]}"}, "bad_key"},
		{{200, "{\"version\":2,\"keys\":[]}"}, "bad_member"},
		{{200, "{\"version\":\"v2\",\"keys\":[],\"countries\":[]}"},
		 "bad_member"},
		{{503, "{}"}, "status (refused, 503)"},
		{{200, "{\"version\":\"v2\",\"keys\":[],\"x\":\"" +
		  std::string(10 << 20, 'x') + "\"}"}, "too_large"},
	};
	// The key "1/../x" is refused because keys name both a file under places/ and a request path.
	// The other replies fail on their status, their size, their JSON or the type of a member.
	for (const auto &c : cases) {
		service.routes().clear_scripts();
		service.routes().script("GET", "/v1/places", c.reply, 1);
		const size_t from = core.event_count();
		ASSERT_TRUE(core.command("places.sync").boolean("ok"));
		// The log line tells that the reply was handled, so the file is compared after it and not
		// before.
		EXPECT_TRUE(logged(std::string("places: index not taken: ") +
				   c.fault, from).valid()) << c.fault;
		EXPECT_EQ(before, file_text("places/index.json")) << c.fault;
	}
	// The old index is still in use, not just on disk: it leads this look-up to the bucket 1514.
	const size_t from = core.event_count();
	lookup("\"514-555-1234\"");
	fetched({"1514"}, from);
}

TEST_F(Places, ANewVersionOrStopForgetsTheBuckets)
{
	indexed();
	size_t from = core.event_count();
	lookup("\"514-555-1234\"");
	fetched({"1514"}, from);
	// Checked first, as the file's absence later means something only if it was there.
	ASSERT_TRUE(std::filesystem::exists(data_file("places/1514.json")));

	// The key 1514 is in the new index too, so the bucket goes because of the version and not for
	// want of a key.
	service.places().set_index("{\"version\":\"v2\",\"keys\":[\"1514\"]}");
	from = core.event_count();
	ASSERT_TRUE(core.command("places.sync").boolean("ok"));
	ASSERT_TRUE(wait_with("places.changed", "key", "", from).valid());
	EXPECT_FALSE(std::filesystem::exists(data_file("places/1514.json")));
	// Pending again: the label known from the old bucket is forgotten in memory as well as on
	// disk.
	EXPECT_EQ(1, lookup("\"514-555-1234\"").num("pending"));

	ASSERT_TRUE(core.command("prov.stop").boolean("ok"));
	EXPECT_FALSE(std::filesystem::exists(data_file("places/index.json")));
	const Json after = lookup("\"514-555-1234\"");
	// Without an index no bucket can be named, so the number is neither found nor pending.
	EXPECT_EQ(0, after.num("pending"));
	EXPECT_EQ(0u, after.obj("places").count());
}

} // namespace
