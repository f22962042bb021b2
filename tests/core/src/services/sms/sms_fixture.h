// The SMS client's tests: a core signed in to the local identity service
// (its refresh token kept from an earlier sign-in), with the SMS API, the
// live channel and the MMS endpoint of the local service.
#pragma once

#include "../data_fixture.h"

#include <filesystem>
#include <fstream>
#include <thread>

class SmsFixture : public DataFixture {
protected:
	static constexpr const char *box = "+15550102000";    /* the demo's */
	static constexpr const char *box_key = "15550102000";
	static constexpr const char *demo_conv = "sms:15550102000/15550103000";
	/* The MMS endpoint the core is given; the service's when empty. */
	std::string mms_url;

	/* The core signed in (or not) with the SMS URLs of the service, and
	 * the start options of options ("name":value, ...) when given. */
	void start_signed_in(bool signed_in = true, const std::string &options = "")
	{
		std::filesystem::create_directories(data_dir());
		if (signed_in) {
			ASSERT_TRUE(write_text_file(data_file("iam.json"),
				"{\"refresh_token\":\"" +
				service.identity().issue_refresh_token() +
				"\",\"email\":\"ada@example.com\"}"));
		}
		start_core("\"sms_api_url\":\"" + service.url() + "\","
			   "\"sms_mms_url\":\"" + (mms_url.empty()
				? service.url() + "/client/chat-mms-send.php"
				: mms_url) + "\"" +
			   (options.empty() ? "" : "," + options));
	}
	/* Waits until an "sms.state" shows n mailboxes, all connected: the
	 * first requests of a fresh core wait for its trust anchors (a
	 * minute and more under AddressSanitizer on a busy machine). */
	Json connected(size_t n = 1, size_t from = 0)
	{
		return core.wait_for([&](const Json &e) {
			if (e.str("ev") != "sms.state")
				return false;
			const Json boxes = e.obj("mailboxes");
			if (boxes.count() != n)
				return false;
			for (size_t i = 0; i < n; i++)
				if (!boxes.obj(std::to_string(i).c_str())
					     .boolean("connected"))
					return false;
			return true;
		}, ms(180000), from);
	}
	/* The core's channels connected, and the service's side of them
	 * ready to push: it takes a connection only after its upgrade went
	 * out. */
	void start_connected(size_t n = 1)
	{
		start_signed_in();
		ASSERT_TRUE(connected(n).valid());
		ASSERT_TRUE(service.sms().wait_open(n, ms(20000)));
	}
	Json send(const std::string &args)
	{
		return core.command("sms.send", args);
	}
	Json messages(const std::string &conv)
	{
		return core.command("sms.messages",
				    "\"conversation\":\"" + conv + "\"")
			.obj("data").obj("messages");
	}
	/* The elements of a JSON array. */
	static std::vector<Json> items(const Json &arr)
	{
		std::vector<Json> out;
		for (size_t i = 0; i < arr.count(); i++)
			out.push_back(arr.obj(std::to_string(i).c_str()));
		return out;
	}
	/* The message of id in the conversation (invalid when none). */
	Json message_in(const std::string &conv, const std::string &id)
	{
		for (const Json &m : items(messages(conv)))
			if (m.str("id") == id)
				return m;
		return Json();
	}
	/* Waits until the conversation holds neither a pending message nor
	 * one under the client uuid: the service's copy took its place. */
	bool confirmed(const std::string &conv, const std::string &uuid)
	{
		for (int i = 0; i < 600; i++) {
			bool pending = false;
			for (const Json &m : items(messages(conv)))
				pending = pending || m.has("pending") ||
					  m.str("id") == uuid;
			if (!pending)
				return true;
			std::this_thread::sleep_for(ms(25));
		}
		return false;
	}
	/* The first event named ev from index from on whose member key has
	 * that text. */
	Json event_with(const std::string &ev, const char *key,
			const std::string &value, size_t from)
	{
		return wait_with(ev, key, value, from, ms(20000));
	}
	std::string file(const std::string &name, size_t n, char fill = 'z')
	{
		const std::string path = dir.file(name);
		std::ofstream(path, std::ios::binary) << std::string(n, fill);
		return path;
	}
	/* Pushes one text message to the demo mailbox's channel. */
	void push(const std::string &json)
	{
		ASSERT_TRUE(service.sms().push(box, svc::ws_text(json)));
	}
	/* Pushes an incoming message and waits until it is announced: every
	 * frame pushed before it has been handled by then. */
	void settle(const std::string &msg_id)
	{
		const size_t from = core.event_count();
		push("{\"type\":\"msg\",\"msg_id\":\"" + msg_id +
		     "\",\"remote\":\"5550108000\",\"direction\":\"in\","
		     "\"body\":\"sentinel\",\"created\":1}");
		ASSERT_TRUE(wait("sms.message", from).valid());
	}
	/* Waits until the conversations' list satisfies pred. */
	Json list_when(const std::function<bool(const Json &)> &pred)
	{
		for (int i = 0; i < 400; i++) {
			const Json l = core.command("sms.list").obj("data");
			if (pred(l))
				return l;
			std::this_thread::sleep_for(ms(25));
		}
		return Json();
	}
};
