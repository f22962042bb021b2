// What the store tests change through the core's commands: a setting, a
// contact and a memo note, each in a file of its own, and the files that
// hold them.
#pragma once

#include "core_harness.h"

#include <string>
#include <vector>

namespace store_changes {

/* The files the changes below write, by their store names. */
inline const std::vector<std::string> files = {
	"settings-user.json", "contacts.json", "memo/index.json"};

/* A setting, a contact and a note, each named by text (one word: a
 * contact's name is split into first and last); the replies. Core is a
 * CoreHarness or a CoreProcess. */
template <class Core>
std::vector<Json> make(Core &core, const std::string &text)
{
	return {core.command("settings.set", "\"key\":\"diag.stun_server\","
			     "\"value\":\"" + text + "\""),
		core.command("contacts.save", "\"contact\":{\"name\":\"" + text +
			     "\",\"number\":\"514 555 0101\"}"),
		core.command("memo.note", "\"number\":\"5145550101\","
			     "\"text\":\"" + text + "\"")};
}

/* Whether the core holds the contact named text. */
template <class Core>
bool holds_contact(Core &core, const std::string &text)
{
	return core.command("contacts.list").text().find("\"" + text + "\"") !=
	       std::string::npos;
}

/* Whether the core holds the setting and the note named text (those that
 * wait in memory when their file can't be written; a contact that can't
 * be written is not kept). */
template <class Core>
bool held_but_contact(Core &core, const std::string &text)
{
	const Json settings = core.command("settings.list").obj("data").obj("settings");
	return settings.obj("diag.stun_server").str("v") == text &&
	       core.command("memo.list").text().find("\"text\":\"" + text + "\"") !=
		       std::string::npos;
}

/* Whether the core holds each change named text: the setting's value and
 * the note are text, a contact bears that name. */
template <class Core>
bool held(Core &core, const std::string &text)
{
	return held_but_contact(core, text) && holds_contact(core, text);
}

} // namespace store_changes
