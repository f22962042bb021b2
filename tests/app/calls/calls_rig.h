// The calls over a fake link with the areas they read and write (contacts,
// history, records, lines, do-not-disturb, ringer), for the tests of the
// calls and of the areas built on them.
#pragma once

#include "calls.h"
#include "contacts.h"
#include "donotdisturb.h"
#include "fake_link.h"
#include "history.h"
#include "lines.h"
#include "records.h"
#include "ringer.h"

#include <utility>

struct CallsRig {
	/* dir: where the history and the ringtone live. */
	explicit CallsRig(const QString &dir)
		: contacts(link, dir), history(link, contacts, dir), records(link, contacts, history),
		  lines(link, history), dnd(link), ringer(link, dnd, dir + "/ringtone.wav"),
		  calls(link, {contacts, lines, records, history, ringer})
	{
	}

	/* A call event of call c in state s, with more fields; the peer is
	 * 5145550100 unless more names one. */
	bool state(const QString &c, const QString &s, QJsonObject more = {})
	{
		more.insert("ev", "call.state");
		more.insert("call", c);
		more.insert("state", s);
		if (!more.contains("peer"))
			more.insert("peer", "sip:5145550100@pbx");
		return link.speak(more);
	}
	/* The line's report: it gets a row of the lines. */
	bool line(const QString &account, const QString &s = QStringLiteral("registered"))
	{
		return link.speak({{"ev", "account.state"}, {"account", account}, {"state", s}});
	}
	/* The calls' rows as the screens read them. */
	const JsonListModel &rows() const { return std::as_const(calls).model(); }
	int count(const QString &cmd) const { return int(link.sentNames().count(cmd)); }

	FakeLink link;
	Contacts contacts;
	History history;
	Records records;
	Lines lines;
	DoNotDisturb dnd;
	Ringer ringer;
	Calls calls;
};
