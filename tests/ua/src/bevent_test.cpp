// The event bus: delivery order, stopping, handlers that remove themselves
// or release the event's call or user agent, and the class accessors.
#include <gtest/gtest.h>

#include "bevent.h"
#include "call.h"
#include "conf.h"
#include "ua.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

/* What a handler saw, in delivery order: "<handler>:<event>:<text>". */
std::vector<std::string> seen;

// The bus is handed a bare pointer to a probe as the handler's argument, so a probe must outlive
// its registration. An empty action means that the handler only records.
struct Probe {
	std::string name;
	std::function<void(struct bevent *)> action;
};

/* A call of the user agent, without media sockets or a session. */
int make_call(struct call **call, struct ua *ua)
{
	struct call_prm prm = {};
	sa_set_str(&prm.laddr, "127.0.0.1", 0);
	prm.af = AF_INET;
	// The list passed here is the user agent's own, so the new call is found through ua_calls()
	// and goes when the user agent does.
	return call_alloc(call, conf_config(), ua_calls(ua), nullptr,
			  "sip:alice@example.com", ua_account(ua), ua, &prm,
			  nullptr, nullptr, nullptr, nullptr);
}

/* Distinct handler functions: the bus tells registrations apart by their
 * handler. */
template <int N>
void probe_h(enum bevent_ev ev, struct bevent *event, void *arg)
{
	const Probe *p = static_cast<const Probe *>(arg);
	// Recorded before the action runs, so a handler that stops the delivery or releases an object
	// still shows up. The event appears as its number: BEVENT_REGISTER_OK with "200 OK" in probe b
	// gives "b:1:200 OK".
	seen.push_back(p->name + ":" + std::to_string(ev) + ":" +
		       bevent_get_text(event));
	if (p->action)
		p->action(event);
}

class BeventTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The list is shared by the whole file and would otherwise carry over entries from the
		// previous test.
		seen.clear();
		ASSERT_EQ(0, ua_alloc(&ua, "sip:alice@example.com"));
		ASSERT_EQ(0, make_call(&call, ua));
	}

	void TearDown() override
	{
		// The handlers go before the user agent: its end raises events, and an action may hold
		// references to locals of a test body that has already returned. Unregistering one that a
		// test did not use has no effect.
		bevent_unregister(probe_h<0>);
		bevent_unregister(probe_h<1>);
		bevent_unregister(probe_h<2>);
		mem_deref(ua);
	}

	Probe a{"a", nullptr}, b{"b", nullptr}, c{"c", nullptr};
	struct ua *ua = nullptr;
	struct call *call = nullptr; /* owned by the user agent's list */
};

TEST_F(BeventTest, RegisteringAgainMovesTheHandlerToTheEnd)
{
	Probe newer{"a2", nullptr};
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));
	ASSERT_EQ(0, bevent_register(probe_h<1>, &b));
	// The same handler with another argument replaces the first registration: "a" no longer
	// appears, and "a2" comes after "b".
	ASSERT_EQ(0, bevent_register(probe_h<0>, &newer));

	ASSERT_EQ(0, bevent_ua_emit(BEVENT_REGISTER_OK, ua, "%u %s", 200, "OK"));
	EXPECT_EQ((std::vector<std::string>{"b:1:200 OK", "a2:1:200 OK"}),
		  seen);
}

TEST_F(BeventTest, StopEndsOneDelivery)
{
	b.action = [](struct bevent *event) {
		// Only a call event has a call here, so b stops the first delivery and lets the second one
		// through to c. That shows a stop does not outlast its event.
		if (bevent_get_call(event))
			bevent_stop(event);
	};
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));
	ASSERT_EQ(0, bevent_register(probe_h<1>, &b));
	ASSERT_EQ(0, bevent_register(probe_h<2>, &c));

	ASSERT_EQ(0, bevent_call_emit(BEVENT_CALL_ESTABLISHED, call, "%s",
				      "sip:bob@example.com"));
	ASSERT_EQ(0, bevent_ua_emit(BEVENT_REGISTERING, ua, nullptr));
	EXPECT_EQ((std::vector<std::string>{
			  "a:15:sip:bob@example.com",
			  "b:15:sip:bob@example.com",
			  "a:0:", "b:0:", "c:0:"}),
		  seen);
}

TEST_F(BeventTest, HandlerMayUnregisterItself)
{
	// The entry being delivered is removed while the bus walks its handlers; b must still get "x",
	// and only b gets "y".
	a.action = [](struct bevent *) { bevent_unregister(probe_h<0>); };
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));
	ASSERT_EQ(0, bevent_register(probe_h<1>, &b));

	ASSERT_EQ(0, bevent_ua_emit(BEVENT_CREATE, ua, "x"));
	ASSERT_EQ(0, bevent_ua_emit(BEVENT_CREATE, ua, "y"));
	EXPECT_EQ((std::vector<std::string>{"a:7:x", "b:7:x", "b:7:y"}), seen);
}

TEST_F(BeventTest, ReleasedCallEndsTheDelivery)
{
	a.action = [this](struct bevent *event) {
		// Drops the reference that the user agent's list held. The call is destroyed inside the
		// handler, so b must not be run with it, yet the emit still returns 0.
		mem_deref(bevent_get_call(event));
		call = nullptr;
	};
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));
	ASSERT_EQ(0, bevent_register(probe_h<1>, &b));

	ASSERT_EQ(0, bevent_call_emit(BEVENT_CALL_CLOSED, call, "bye"));
	EXPECT_EQ((std::vector<std::string>{"a:16:bye"}), seen);
	EXPECT_TRUE(list_isempty(ua_calls(ua)));
}

/* The bus holds the user agent while it delivers: a handler that drops
 * the last other reference leaves user agent and call alive for the
 * handlers after it, and the release happens when the delivery ends. */
TEST_F(BeventTest, ReleasedUserAgentLivesUntilTheDeliveryEnds)
{
	/* Only the events raised here: a user agent raises events of its
	 * own when it is made and when it ends. */
	auto raised_here = [](const struct bevent *event) {
		return std::string(bevent_get_text(event)) == "gone";
	};
	a.action = [this, raised_here](struct bevent *event) {
		if (!raised_here(event))
			return;
		mem_deref(ua);
		ua = nullptr;
	};
	// Copies, because a clears the member before b runs. The action of b captures them by
	// reference, so it sees the objects made for the second round.
	struct ua *expect_ua = ua;
	struct call *expect_call = call;
	b.action = [&expect_ua, &expect_call, raised_here](struct bevent *event) {
		if (!raised_here(event))
			return;
		struct ua *u = bevent_get_ua(event);
		EXPECT_EQ(expect_ua, u);
		EXPECT_EQ(1u, mem_nrefs(u)); /* the bus's own reference */
		EXPECT_EQ((void *)expect_call, list_head(ua_calls(u))->data);
	};
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));
	ASSERT_EQ(0, bevent_register(probe_h<1>, &b));

	// One round through the call emitter and one through the user agent emitter, as each must hold
	// the user agent by itself.
	for (enum bevent_ev ev : {BEVENT_CALL_CLOSED, BEVENT_SHUTDOWN}) {
		SCOPED_TRACE(ev);
		seen.clear();
		// The first round released the user agent, so the second needs a new one. The handlers are
		// registered by now and may record its creation events, which is why only entries ending
		// in ":gone" are counted below.
		if (!ua) {
			ASSERT_EQ(0, ua_alloc(&ua, "sip:alice@example.com"));
			ASSERT_EQ(0, make_call(&call, ua));
			expect_ua = ua;
			expect_call = call;
		}
		const int err = ev == BEVENT_CALL_CLOSED
			? bevent_call_emit(ev, call, "gone")
			: bevent_ua_emit(ev, ua, "gone");
		ASSERT_EQ(0, err);
		EXPECT_EQ(2, std::count_if(seen.begin(), seen.end(),
					   [](const std::string &s) {
			return s.ends_with(":gone");
		}));
		// Shows that a really dropped the reference; TearDown then has nothing left to release.
		EXPECT_EQ(nullptr, ua);
	}
}

TEST_F(BeventTest, EventsWithoutTheirObjectAreRefused)
{
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));

	EXPECT_EQ(EINVAL, bevent_ua_emit(BEVENT_REGISTERING, nullptr, "x"));
	EXPECT_EQ(EINVAL, bevent_call_emit(BEVENT_CALL_RINGING, nullptr, "x"));
	EXPECT_EQ(EINVAL, bevent_sip_msg_emit(BEVENT_SIPSESS_CONN, nullptr,
					      "x"));
	EXPECT_TRUE(seen.empty());

	// Unlike the other classes, an application event needs no object. The null format gives an
	// empty text, hence "a:9:".
	EXPECT_EQ(0, bevent_app_emit(BEVENT_EXIT, nullptr, nullptr));
	EXPECT_EQ((std::vector<std::string>{"a:9:"}), seen);

	EXPECT_EQ(EINVAL, bevent_register(nullptr, nullptr));
	bevent_unregister(probe_h<2>); /* never registered: no effect */
}

TEST_F(BeventTest, ClassAccessors)
{
	struct sip_msg msg = {};
	int app_arg = 0;
	struct seen_objects {
		struct ua *ua;
		struct call *call;
		const struct sip_msg *msg;
		enum bevent_class ec;
	} got = {};
	a.action = [&got](struct bevent *event) {
		got = {bevent_get_ua(event), bevent_get_call(event),
		       bevent_get_msg(event), event->ec};
	};
	ASSERT_EQ(0, bevent_register(probe_h<0>, &a));

	const struct {
		// Kept as a function so that each event is raised inside the loop, after the result has
		// been reset, and not while the table is built.
		std::function<int()> emit;
		seen_objects want;
	} cases[] = {
		{[&] { return bevent_ua_emit(BEVENT_CREATE, ua, ""); },
		 {ua, nullptr, nullptr, BEVENT_CLASS_UA}},
		{[&] { return bevent_call_emit(BEVENT_CALL_RINGING, call, ""); },
		 {ua, call, nullptr, BEVENT_CLASS_CALL}},
		{[&] { return bevent_app_emit(BEVENT_EXIT, &app_arg, ""); },
		 {nullptr, nullptr, nullptr, BEVENT_CLASS_APP}},
		{[&] { return bevent_sip_msg_emit(BEVENT_SIPSESS_CONN, &msg,
						  "incoming call"); },
		 {nullptr, nullptr, &msg, BEVENT_CLASS_SIP}},
	};
	for (const auto &row : cases) {
		// Without the reset, a row whose handler never ran could pass on the values of the row
		// before.
		got = {};
		ASSERT_EQ(0, row.emit());
		EXPECT_EQ(row.want.ua, got.ua) << row.want.ec;
		EXPECT_EQ(row.want.call, got.call) << row.want.ec;
		EXPECT_EQ(row.want.msg, got.msg) << row.want.ec;
		EXPECT_EQ(row.want.ec, got.ec);
	}

	// A null event yields an empty string, not a null pointer, so callers can use the text
	// unchecked.
	EXPECT_STREQ("", bevent_get_text(nullptr));
	EXPECT_EQ(nullptr, bevent_get_ua(nullptr));
	bevent_stop(nullptr);
}

} // namespace
