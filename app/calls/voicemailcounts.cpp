/*
 * Totals voicemail from each line's last report plus the local changes in moved_. take() replaces
 * a report and discards that line's changes. expect(), drop() and dropAll() edit the changes and
 * store the new total through remember(), which leaves take() as the one place that announces
 * arrivals.
 */
#include "voicemailcounts.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const QString lastNewKey = QStringLiteral("voicemail/last_new");

} // namespace

VoicemailCounts::VoicemailCounts(CoreLink &link) : link_(link)
{
	static const EventRow<VoicemailCounts> events[] = {
		{"voicemail.state",
		 [](VoicemailCounts &v, const QJsonObject &ev) { v.take(ev); }},
	};
	routeEvents(link_, *this, events);
}

int VoicemailCounts::sum(int Moved::*delta, const char *key) const
{
	int total = 0;
	for (auto line = lines_.begin(); line != lines_.end(); ++line) {
		int count = line.value().value(QLatin1String(key)).toInt();
		for (const Moved &m : moved_)
			if (m.account == line.key())
				count += m.*delta;
		// Cut off per line, so a line at 0 with a pending -1 doesn't lower the count of another
		// line.
		total += std::max(0, count);
	}
	return total;
}

void VoicemailCounts::refresh()
{
	link_.send("voicemail.get", {}, [this](const QJsonObject &r) {
		const QJsonArray lines = r.value("data").toObject().value("accounts").toArray();
		for (const QJsonValue &line : lines)
			take(line.toObject());
	});
}

void VoicemailCounts::take(const QJsonObject &report)
{
	const QString account = report.value("account").toString();
	if (account.isEmpty())
		return;
	lines_.insert(account, report);
	/* The server's word now: what was changed here is in it, or was
	 * undone elsewhere. */
	moved_.removeIf([&account](const auto &m) { return m.value().account == account; });
	emit changed();
	emit reported();

	const int fresh = newMessages();
	// Read before remember() overwrites it: 2 stored and 3 now announces 3, while a fall to 1 is
	// stored silently.
	const int last = link_.pref(lastNewKey, 0).toInt();
	remember();
	if (last < fresh)
		emit arrived(fresh);
}

void VoicemailCounts::expect(const QString &message, const QString &account, int fresh, int old)
{
	// With several lines reported an empty account stays empty, and the check below ignores the
	// change, as take() stores no line without a name.
	const QString line = account.isEmpty() && lines_.size() == 1 ? lines_.begin().key() : account;
	if (message.isEmpty() || !lines_.contains(line))
		return;
	moved_.insert(message, {line, fresh, old});
	remember();
	emit changed();
}

void VoicemailCounts::drop(const QString &message)
{
	if (!moved_.remove(message))
		return;
	remember();
	emit changed();
}

void VoicemailCounts::dropAll()
{
	if (moved_.isEmpty())
		return;
	moved_.clear();
	remember();
	emit changed();
}

void VoicemailCounts::remember()
{
	const int fresh = newMessages();
	if (fresh != link_.pref(lastNewKey, 0).toInt())
		link_.setPref(lastNewKey, fresh);
}
