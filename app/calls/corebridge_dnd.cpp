// Do-not-disturb, forwarding and the voicemail counters of the lines.
#include "corebridge.h"

#include <QDateTime>

// Keeps what the core reports about do-not-disturb, forwarding and voicemail, and turns it into
// values and signals for the screens. Voicemail counts are held per line and summed when read. A
// call that was held back is written to the local history as missed.
QVariantList CoreBridge::forwards() const
{
	QVariantList list;
	for (const QVariantMap &state : forwards_)
		list.append(state);
	return list;
}

void CoreBridge::onDndState(const QJsonObject &state)
{
	if (!state.contains("active"))
		return;
	const bool active = state.value("active").toBool();
	const QString mode = state.value("mode").toString(QStringLiteral("off"));
	const qlonglong until = state.value("until").toInteger();
	// A repeated report changes nothing and emits no signal.
	if (active == dnd_ && mode == dndMode_ && until == dndUntil_)
		return;
	dnd_ = active;
	dndMode_ = mode;
	dndUntil_ = until;
	updateRinging();
	emit dndChanged();
}

void CoreBridge::addHeldBack(const QJsonObject &ev)
{
	const qint64 at = ev.contains("at") ? ev.value("at").toInteger()
					    : QDateTime::currentSecsSinceEpoch();
	const QString peer = ev.value("peer").toString();
	const QString number = numberOf(peer);
	// The id joins time and number, such as "dnd:1700000000:201", so the same report arriving
	// twice gives the same id.
	localHistory_.upsert(
		{{"id", QStringLiteral("dnd:%1:%2").arg(at).arg(number)},
		 {"number", number},
		 {"name", displayFor(peer, ev.value("peer_name").toString())},
		 {"dir", "in"},
		 {"missed", true},
		 {"dnd", true},
		 {"started", at},
		 {"duration", 0},
		 {"account", ev.value("account")}},
		true);
	saveHistory();
	++missedCalls_;
	setPref("missed", missedCalls_);
	emit missedCallsChanged();
}

int CoreBridge::voicemailNew() const
{
	int sum = 0;
	for (const QJsonObject &line : voicemailCounts_)
		sum += line.value("new").toInt();
	return sum;
}

int CoreBridge::voicemailOld() const
{
	int sum = 0;
	for (const QJsonObject &line : voicemailCounts_)
		sum += line.value("old").toInt();
	return sum;
}

void CoreBridge::onVoicemail(const QJsonObject &ev)
{
	const QString account = ev.value("account").toString();
	if (account.isEmpty())
		return;
	// Each report replaces the line's earlier counts.
	voicemailCounts_.insert(account, ev);
	emit voicemailChanged();

	const int fresh = voicemailNew();
	// The last total is kept in the preferences. Going from 2 to 3 new messages emits
	// voicemailArrived(3); going from 3 to 1 only stores 1, so that a later rise to 2 is noticed.
	const int last = prefs_.value("voicemail/last_new", 0).toInt();
	if (fresh != last)
		setPref("voicemail/last_new", fresh);
	if (last < fresh)
		emit voicemailArrived(fresh);
}
