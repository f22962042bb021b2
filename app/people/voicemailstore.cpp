/*
 * Drives the voicemail page: commands go to the core, and the events that come back set the
 * message list, the playback state and the error shown. A command's reply matters only when it is
 * a refusal, which ends a pending load or takes back an expected change of the counts. Changes of
 * a message's read state and deletions announce their effect on the counts before they are sent.
 * Playback fields follow the core's events, except that a seek moves the position at once. All
 * commands must come from the object's own thread.
 */
#include "voicemailstore.h"

#include "activation.h"
#include "calls.h"
#include "dialer.h"
#include "lines.h"
#include "voicemailcounts.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

/* The commands of one mailbox: they carry the line shown when one is. */
bool perLine(const QString &name)
{
	static const QStringList names{
		QStringLiteral("voicemail.list"), QStringLiteral("voicemail.greetings"),
		QStringLiteral("voicemail.greeting_play"), QStringLiteral("voicemail.greeting_save"),
		QStringLiteral("voicemail.greeting_active"), QStringLiteral("voicemail.greeting_delete")};
	return names.contains(name);
}

/* A whole number of an event: a missing or non-finite value counts as 0,
 * one beyond int's range as its nearest end. */
int whole(const QJsonValue &v)
{
	const double d = v.toDouble(0);
	if (!std::isfinite(d))
		return 0;
	const double lo = std::numeric_limits<int>::min();
	const double hi = std::numeric_limits<int>::max();
	// The clamp comes before the conversion, since a double beyond int's range has no defined int
	// value: 12.6 gives 13 and 3e9 gives 2147483647.
	return int(std::llround(std::clamp(d, lo, hi)));
}

/* A message the page can show: an object whose "id" is the core's form of
 * a message id (1 to 40 hexadecimal digits and "-"). */
bool messageOk(const QJsonValue &row)
{
	static const QRegularExpression id(QStringLiteral("^[0-9A-Fa-f-]{1,40}$"));
	return row.isObject() && id.match(row.toObject().value("id").toString()).hasMatch();
}

} // namespace

VoicemailStore::VoicemailStore(CoreLink &link, Needs needs)
    : link_(link), lines_(needs.lines), counts_(needs.counts), dialer_(needs.dialer),
      activation_(needs.activation)
{
	static const EventRow<VoicemailStore> events[] = {
		{"voicemail.messages", [](VoicemailStore &s, const QJsonObject &ev) { s.onMessages(ev); }},
		{"voicemail.updated", [](VoicemailStore &s, const QJsonObject &ev) { s.onUpdated(ev); }},
		{"voicemail.deleted", [](VoicemailStore &s, const QJsonObject &ev) { s.onDeleted(ev); }},
		{"voicemail.playback", [](VoicemailStore &s, const QJsonObject &ev) { s.onPlayback(ev); }},
		{"voicemail.greetings", [](VoicemailStore &s, const QJsonObject &ev) { s.onGreetings(ev); }},
		{"voicemail.recording", [](VoicemailStore &s, const QJsonObject &ev) { s.onRecording(ev); }},
		{"voicemail.error", [](VoicemailStore &s, const QJsonObject &ev) { s.onError(ev); }},
	};
	routeEvents(link_, *this, events);
	// A report of new counts reloads the list only once a list has arrived, so a mailbox that was
	// not found isn't asked for again with each report.
	connect(&counts_, &VoicemailCounts::reported, this, [this] {
		if (available_)
			refresh();
	});
	connect(&activation_, &Activation::changed, this, &VoicemailStore::provisioningChanged);
	connect(&needs.calls, &Calls::incoming, this, &VoicemailStore::callRings);
	connect(this, &VoicemailStore::notice, this, [this](const QString &text) { link_.notice(text); });
}

void VoicemailStore::cmd(const QString &name, QJsonObject args, std::function<void()> refused)
{
	Q_ASSERT(QThread::currentThread() == thread());
	// A line given by the caller stays as it is; with no line chosen (0) the command goes out
	// without one.
	if (line_ > 0 && perLine(name) && !args.contains(QLatin1String("line")))
		args.insert(QStringLiteral("line"), line_);
	link_.send(name, args, [this, name, refused = std::move(refused)](const QJsonObject &r) {
		if (r.value("ok").toBool())
			return;
		// A refused list brings no event to end the loading state, so it ends here.
		if (name == QLatin1String("voicemail.list"))
			setLoading(false, false);
		// The caller's undo runs before the error is set, so whoever hears errorChanged finds the
		// counts already put right.
		if (refused)
			refused();
		setError(r.value("error").toString());
	});
}

QString VoicemailStore::accountOf(const QJsonObject &message) const
{
	const qint64 line = message.value("line").toInteger();
	if (line < 1)
		return {};
	// The message carries a line number but the counts go by account, so the line is looked up in
	// the current list; no match gives an empty account.
	for (const QVariant &entry : lines_.list()) {
		const QVariantMap m = entry.toMap();
		if (m.value("line").toLongLong() == line)
			return m.value("account").toString();
	}
	return {};
}

void VoicemailStore::changeCounted(const QString &id, const QString &name, const QJsonObject &args,
				   int fresh, int old)
{
	const QJsonObject row = messages_.get(id);
	// The expectation is entered before the command goes out, so that a refusal finds it to drop.
	// A message not in the list has no known account and enters none.
	if (!row.isEmpty())
		counts_.expect(id, accountOf(row), fresh, old);
	cmd(name, args, [this, id] { counts_.drop(id); });
}

void VoicemailStore::setError(const QString &code)
{
	if (code == error_)
		return;
	error_ = code;
	emit errorChanged();
}

// With signalAlways the signal goes out even when the flag stays as it was, so that each answer to
// a list is noticed, also one that no loading state preceded.
void VoicemailStore::setLoading(bool loading, bool signalAlways)
{
	const bool changed = loading != loading_;
	loading_ = loading;
	if (changed || signalAlways)
		emit loadingChanged();
}

void VoicemailStore::setLine(int line)
{
	if (line == line_)
		return;
	// The line has to change before the two requests below, because cmd reads it to address them.
	// The state kept for the previous line is cleared before lineChanged, so no listener sees it
	// under the new one.
	line_ = line;
	activeOrder_.clear();
	activeDeleted_ = 0;
	emit lineChanged();
	refresh();
	loadGreetings();
}

void VoicemailStore::refresh()
{
	if (!loading_)
		setLoading(true, false);
	cmd(QStringLiteral("voicemail.list"), {{"tag", "page"}});
}

void VoicemailStore::play(const QString &id)
{
	/* Paused at its very end, a message plays again from its start. */
	const bool atEnd = paused_ && durationMs_ > 0 && positionMs_ >= durationMs_;
	// For the loaded message this is a pause and resume switch; another id, or the loaded one
	// paused at its end, starts playing from the beginning.
	if (!id.isEmpty() && id == playingId_ && !atEnd) {
		cmd(paused_ ? QStringLiteral("voicemail.resume") : QStringLiteral("voicemail.pause"));
		return;
	}
	cmd(QStringLiteral("voicemail.play"), {{"message", id}});
	// Playing a message marks it read; one already read sends no second mark, and the counts stay
	// as they are.
	if (!messages_.get(id).value("read").toBool())
		setRead(id, true);
}

void VoicemailStore::seek(int positionMs)
{
	if (playingId_.isEmpty() && endedId_.isEmpty())
		return;
	// The position is held between 0 and the length: with 8000 ms, 9500 becomes 8000 and -500
	// becomes 0. A negative length counts as 0.
	positionMs_ = std::max(0, std::min(positionMs, std::max(durationMs_, 0)));
	emit playbackChanged();
	if (playingId_.isEmpty()) {
		/* A message that ran to its end is no longer loaded: it plays
		 * again, from there. */
		replay_ = {endedId_, positionMs_};
		cmd(QStringLiteral("voicemail.play"), {{"message", endedId_}});
		return;
	}
	cmd(QStringLiteral("voicemail.seek"), {{"position_ms", positionMs_}});
}

void VoicemailStore::skip(int deltaMs)
{
	// The sum is made in 64 bits because two ints can overflow; seek then limits it to the
	// message, so 2000 ms with a skip of -5000 ends at 0.
	seek(int(std::clamp(qint64(positionMs_) + deltaMs, qint64(std::numeric_limits<int>::min()),
			    qint64(std::numeric_limits<int>::max()))));
}

void VoicemailStore::stop()
{
	cmd(QStringLiteral("voicemail.stop"));
}

void VoicemailStore::setSaved(const QString &id, bool saved)
{
	cmd(QStringLiteral("voicemail.mark"), {{"message", id}, {"saved", saved}});
}

void VoicemailStore::setRead(const QString &id, bool read)
{
	const QJsonObject args{{"message", id}, {"read", read}};
	/* Only a message that changes moves the counts. */
	if (messages_.get(id).value("read").toBool() == read) {
		cmd(QStringLiteral("voicemail.mark"), args);
		return;
	}
	// The two numbers are the changes of the new and the old messages: reading one gives -1 and
	// +1, marking it unread +1 and -1.
	changeCounted(id, QStringLiteral("voicemail.mark"), args, read ? -1 : 1, read ? 1 : -1);
}

void VoicemailStore::remove(const QString &id)
{
	const bool heard = messages_.get(id).value("read").toBool();
	// A deleted message leaves only the count it was in: a heard one gives 0 and -1, an unheard
	// one -1 and 0.
	changeCounted(id, QStringLiteral("voicemail.delete"), {{"message", id}}, heard ? 0 : -1,
		      heard ? -1 : 0);
}

void VoicemailStore::callBack(const QString &number, int line)
{
	if (number.isEmpty())
		return;
	QString account;
	// A line below 1 or one not in the list leaves the account empty, and the number is dialled
	// all the same.
	if (line >= 1)
		for (const QVariant &entry : lines_.list()) {
			const QVariantMap m = entry.toMap();
			if (m.value("line").toInt() == line)
				account = m.value("account").toString();
		}
	dialer_.dial(number, account, QString());
}

void VoicemailStore::onMessages(const QJsonObject &ev)
{
	const QJsonValue list = ev.value("messages");
	// An event without "messages" passes as an empty list; null or any other type is refused here.
	if (!list.isUndefined() && !list.isArray()) {
		/* A list that isn't one: keep what is shown and say so. */
		link_.log(QStringLiteral("warn"), QStringLiteral("voicemail: message list is not a list"));
		setLoading(false, true);
		setError(QStringLiteral("failed"));
		return;
	}
	QList<QJsonObject> rows;
	int dropped = 0;
	for (const QJsonValue &row : list.toArray()) {
		if (messageOk(row))
			rows.append(row.toObject());
		else
			dropped++;
	}
	if (dropped)
		link_.log(QStringLiteral("warn"),
			  QStringLiteral("voicemail: %1 message(s) without a usable id left out").arg(dropped));
	// Noted before the merge, because afterwards a message that was dropped looks the same as one
	// that was never listed, and only the first is to be stopped.
	const bool wasListed = messages_.indexOf(playingId_) >= 0;
	messages_.merge(rows);
	/* A message deleted elsewhere stops playing once the list drops it. */
	if (wasListed && messages_.indexOf(playingId_) < 0)
		stop();
	if (!available_) {
		available_ = true;
		emit availableChanged();
	}
	setLoading(false, true);
	setError(QString());
}

void VoicemailStore::onUpdated(const QJsonObject &ev)
{
	if (messageOk(ev))
		messages_.upsert(ev);
}

void VoicemailStore::onDeleted(const QJsonObject &ev)
{
	messages_.remove(ev.value("id").toString());
}

void VoicemailStore::onPlayback(const QJsonObject &ev)
{
	const QString state = ev.value("state").toString();
	const bool loaded = state == QLatin1String("playing") || state == QLatin1String("paused");
	playingId_ = loaded ? ev.value("id").toString() : QString();
	paused_ = state == QLatin1String("paused");
	positionMs_ = whole(ev.value("position_ms"));
	durationMs_ = whole(ev.value("duration_ms"));
	// Only "done" keeps the id, which lets a later seek start the message again; any other state
	// forgets it.
	endedId_ = state == QLatin1String("done") ? ev.value("id").toString() : QString();
	emit playbackChanged();
	// The seek kept back by a replay is sent once the message is loaded. The exchange clears the
	// wish on the first "playing" or "paused" event, even for another message, so it can't take
	// effect later.
	if (loaded && playingId_ == std::exchange(replay_.id, QString()))
		seek(replay_.fromMs);
}

void VoicemailStore::onError(const QJsonObject &ev)
{
	const QString op = ev.value("op").toString();
	/* A change that the service refused, of a message it does not name. */
	if (op == QLatin1String("mark") || op == QLatin1String("delete"))
		counts_.dropAll();
	if (op == QLatin1String("list")) {
		setLoading(false, true);
		// Only "not_found" makes the mailbox unavailable; after other errors the page keeps its
		// list.
		if (ev.value("code").toString() == QLatin1String("not_found") && available_) {
			available_ = false;
			emit availableChanged();
		}
	}
	setError(ev.value("code").toString());
}

void VoicemailStore::provisioningChanged()
{
	const bool active = activation_.state() == QLatin1String("active");
	// Only the step into "active" loads the list, so further changes while it stays active ask for
	// nothing.
	if (active && !provWasActive_)
		refresh();
	provWasActive_ = active;
}

void VoicemailStore::callRings()
{
	// A message already paused is left alone, so a ringing call sends no needless command.
	if (!playingId_.isEmpty() && !paused_)
		cmd(QStringLiteral("voicemail.pause"));
}
