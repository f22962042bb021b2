// Call forwarding: the destination forms and the reading of the
// server's forwarding documents.
#include "calls/fwddoc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The outcome of one fwddoc_read call: its return value and the state it left behind, kept
// together so that a test can tell a document that was not taken from one that was taken but
// changed nothing.
struct Read {
	bool taken;
	struct fwd_state st;
};

/* Reads a copy of exactly the body's length from a state "internal 201":
 * a read past it is caught by the address sanitizer. */
Read read_body(const std::string &body, bool multipart = false)
{
	// An empty body still gets one byte of storage, while the length handed to the reader stays 0.
	std::unique_ptr<char[]> copy(new char[body.size() ? body.size() : 1]);
	memcpy(copy.get(), body.data(), body.size());
	struct pl p = {copy.get(), body.size()};
	// The start state differs from "off" on purpose: a body that leaves forwarding alone still
	// shows internal 201, one that clears it shows off with an empty number.
	Read r = {false, {"internal", "201", false}};
	r.taken = fwddoc_read(&r.st, &p, multipart);
	return r;
}

// type is a whole element, or empty to leave the forwarding type out; status and to are only the
// text inside their elements, inserted without escaping.
std::string event(const std::string &type, const std::string &status,
		  const std::string &to)
{
	return "<?xml version=\"1.0\"?>\n<ForwardingEvent xmlns=\"x\">"
	       "<device>201</device>" + type +
	       "<forwardStatus>" + status + "</forwardStatus>"
	       "<forwardTo>" + to + "</forwardTo></ForwardingEvent>";
}

const std::string immediate =
	"<forwardingType>forwardImmediate</forwardingType>";

} // namespace

TEST(ForwardNumber, Forms)
{
	// A null error marks a number that must be accepted. For external, "+1 (555) 123-4567" loses
	// its punctuation and leading 1 and gives 5551234567, while 25551234567 has eleven digits but
	// no leading 1 and is refused. Internal numbers of 1 and 7 digits are refused, and confirm is
	// dropped for internal.
	const struct {
		const char *mode, *to;
		bool confirm;
		const char *error, *digits;
		bool confirmed;
	} cases[] = {
		{"external", "+1 (555) 123-4567", true, nullptr, "5551234567",
		 true},
		{"external", "555.123.4567", false, nullptr, "5551234567",
		 false},
		{"external", "555123456", false, "invalid_number", "", false},
		{"external", "555123456a", false, "invalid_number", "", false},
		{"external", "25551234567", false, "invalid_number", "", false},
		{"internal", "1", false, "invalid_number", "", false},
		{"internal", "1234567", false, "invalid_number", "", false},
		{"internal", "12", true, nullptr, "12", false},
		{"internal", "201", false, "self", "", false},
		{"internal", "2-0-2", false, nullptr, "202", false},
		{"internal", "", false, "invalid_number", "", false},
		{"internal", nullptr, false, "invalid_number", "", false},
	};
	for (const auto &c : cases) {
		struct fwd_state st = {};
		const char *error = nullptr;
		// "201" is the line's own number here, which is why internal 201 must give "self".
		const int err = fwd_number_parse(&st, c.mode, c.to, c.confirm,
						 "201", &error);
		const std::string what = std::string(c.mode) + " " +
					 (c.to ? c.to : "(none)");
		if (c.error) {
			EXPECT_EQ(EINVAL, err) << what;
			EXPECT_STREQ(c.error, error) << what;
			// A refused number ends its case here, since the ASSERT_EQ below would abort the whole
			// test.
			continue;
		}
		ASSERT_EQ(0, err) << what;
		EXPECT_STREQ(c.mode, st.mode);
		EXPECT_STREQ(c.digits, st.to) << what;
		EXPECT_EQ(c.confirmed, st.confirm) << what;
	}
}

TEST(ForwardDocument, States)
{
	// Only the forwardBusy event is not taken. The do-not-disturb and unknown documents are taken
	// yet keep internal 201, whereas a multipart body with no forwarding document, or an event cut
	// off in its first tag, turns forwarding off.
	const struct {
		std::string body;
		bool multipart, taken;
		const char *mode, *to;
		bool confirm;
	} cases[] = {
		{event(immediate, "true", "15551234567;confirm"), false, true,
		 "external", "5551234567", true},
		{event("", "TRUE", "5551234567"), false, true, "external",
		 "5551234567", false},
		{event(immediate, "true", "202;confirm"), false, true,
		 "internal", "202", false},
		{event(immediate, "false", "5551234567"), false, true, "off", "",
		 false},
		{event(immediate, "true", ""), false, true, "off", "", false},
		{event("<forwardingType>forwardBusy</forwardingType>", "true",
		       "5551234567"), false, false, "internal", "201", false},
		{"--b\r\nContent-Type: text/plain\r\n\r\nnothing\r\n--b--",
		 true, true, "off", "", false},
		{"<other>some document</other>", false, true, "internal",
		 "201", false},
		{"<DoNotDisturbEvent xmlns=\"x\"><doNotDisturbOn>true"
		 "</doNotDisturbOn></DoNotDisturbEvent>", false, true,
		 "internal", "201", false},
		{"<ForwardingEvent", false, true, "off", "", false},
	};
	for (const auto &c : cases) {
		const Read r = read_body(c.body, c.multipart);
		EXPECT_EQ(c.taken, r.taken) << c.body;
		EXPECT_STREQ(c.mode, r.st.mode) << c.body;
		EXPECT_STREQ(c.to, r.st.to) << c.body;
		EXPECT_EQ(c.confirm, r.st.confirm) << c.body;
	}
}

TEST(ForwardDocument, TruncatedBodies)
{
	const std::string full = event(immediate, "true",
				       "15551234567;confirm");
	// Runs from the empty body up to and including the complete one.
	for (size_t n = 0; n <= full.size(); n++) {
		const Read r = read_body(full.substr(0, n));
		if (r.taken) {
			// A cut may leave fewer digits, so only the upper bound is checked: the ten of
			// 5551234567.
			EXPECT_LE(strlen(r.st.to), 10u);
		}
	}
	const std::string junk[] = {
		"<ForwardingEvent><forwardStatus>true</forwardStatus>"
		"<forwardTo>",
		"<ForwardingEvent><forwardTo>5551234567;",
		"<ForwardingEvent><forwardingType>",
		"<ForwardingEvent>" + std::string(100, '<'),
		"<ForwardingEvent><forwardStatus>true</forwardStatus>"
		"<forwardTo>" + std::string(100, '9') + "</forwardTo>",
	};
	for (const auto &body : junk) {
		const Read r = read_body(body);
		// Whether junk is taken is left open; the number must fit its limit even when 100 digits
		// are sent.
		EXPECT_LE(strlen(r.st.to), (size_t)FWD_TO_MAX) << body;
	}
}
