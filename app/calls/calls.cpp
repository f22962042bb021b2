#include "calls.h"

#include "calltexts.h"
#include "contacts.h"
#include "history.h"
#include "lines.h"
#include "monoclock.h"
#include "numberforms.h"
#include "ownlines.h"
#include "records.h"
#include "ringer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

namespace {

/* How long an ended call stays on screen with its end. */
constexpr int endedRowMs = 1500;
/* The core may carry out a hold after its reply: the flags are read again
 * this long after the request. */
constexpr int holdSettleMs = 600;
constexpr int statsHistoryMax = 60;

bool isState(const QJsonObject &row, const char *state)
{
	return row.value(QLatin1String("state")).toString() == QLatin1String(state);
}

} // namespace

Calls::Calls(CoreLink &link, Peers peers)
	: link_(link), peers_(peers),
	  calls_("call", {"call", "account", "state", "dir", "peer", "peer_name",
			  "display", "number", "on_hold", "remote_hold", "conference",
			  "muted", "established_at", "established_mono", "reason", "code",
			  "display_name", "display_number", "voicemail", "declined", "extension"})
{
	static const EventRow<Calls> events[] = {
		{"call.state", [](Calls &c, const QJsonObject &ev) { c.onState(ev); }},
		{"call.stats", [](Calls &c, const QJsonObject &ev) { c.onStats(ev); }},
		{"call.display", [](Calls &c, const QJsonObject &ev) { c.onDisplay(ev); }},
		{"call.remote_hold", [](Calls &c, const QJsonObject &ev) { c.onRemoteHold(ev); }},
		/* The calls' hold and conference flags, before the conference
		 * itself takes the event. */
		{"conference.changed", [](Calls &c, const QJsonObject &) { c.refresh(); }},
		{"call.transfer_failed", [](Calls &c, const QJsonObject &ev) { c.onTransferFailed(ev); }},
	};
	routeEvents(link_, *this, events);
	connect(&peers_.ringer, &Ringer::reconsider, this, &Calls::updateRinging);
}

bool Calls::isVoicemailCall(const QJsonObject &ev) const
{
	if (ev.value("dir").toString() != QLatin1String("out"))
		return false;
	const QString n = numberforms::numberOf(ev.value("peer").toString());
	if (n.isEmpty())
		return false;
	QString mailbox = link_.setting(QStringLiteral("voicemail.number")).toString();
	if (mailbox.isEmpty())
		mailbox = QStringLiteral("*98");
	return n == mailbox || n == QLatin1String("855") ||
	       n == QLatin1String("*98") ||
	       ev.value("peer_name").toString().compare(QLatin1String("Voice Mail"),
							  Qt::CaseInsensitive) == 0;
}

void Calls::onState(const QJsonObject &ev)
{
	/* The diagnostics' test call is theirs, not one of the user's calls. */
	if (ev.value("diag_test").toBool())
		return;
	const QString id = ev.value("call").toString();
	const QString state = ev.value("state").toString();
	if (id.isEmpty()) {
		link_.log(QStringLiteral("warn"), QStringLiteral("call event without a call: %1").arg(state));
		return;
	}
	/* An ended call takes no later event: it would show again, or end
	 * twice in the history. */
	if (isState(calls_.get(id), "ended"))
		return;
	/* The call as known with this event over it: an event may leave out
	 * what an earlier one told. */
	QJsonObject seen = calls_.get(id);
	for (auto it = ev.begin(); it != ev.end(); ++it)
		seen.insert(it.key(), it.value());
	const QString peer = seen.value("peer").toString();
	QJsonObject row = ev;
	row.remove("ev");
	row.insert("number", numberforms::numberOf(peer));
	/* A call between two lines of this computer carries the user's own
	 * name: it is named by the line. */
	row.insert("display", ownlines::nameOf(peers_.lines, peers_.contacts, peer,
					       seen.value("peer_name").toString()));
	row.insert("voicemail", isVoicemailCall(seen));

	if (state == QLatin1String("established") && !established_.contains(id)) {
		const qint64 now = QDateTime::currentMSecsSinceEpoch();
		established_.insert(id, now);
		row.insert("established_at", double(now));
		/* The same moment on the monotonic clock, which the call's
		 * running time is counted on. */
		row.insert("established_mono", double(monotonicMs()));
		/* The first seconds of a call with a caller nobody knows yet,
		 * once per call. */
		const QString number = row.value("number").toString();
		const Memos &memos = peers_.records.memos();
		if (memos.recordOn() && memos.unknown(number) && !row.value("voicemail").toBool())
			link_.send("memo.capture", {{"call", id}, {"number", number}});
	}

	if (state == QLatin1String("ended")) {
		end(id, ev, row);
		return;
	}

	const bool known = calls_.indexOf(id) >= 0;
	calls_.upsert(row);
	refresh();
	if (!known && state == QLatin1String("incoming"))
		emit incoming(id);
	updateRinging();
}

void Calls::end(const QString &id, QJsonObject ev, QJsonObject row)
{
	const QJsonObject old = calls_.get(id);
	/* The user's own hang-up of an outgoing call not yet answered: the
	 * core drops the call at once and reports no code; it ends as
	 * cancelled (the far end's answer to a cancel), never as unanswered. */
	if (cancelling_.remove(id) && !established_.contains(id) && !ev.contains("code")) {
		ev.insert("code", 487);
		row.insert("code", 487);
	}
	const int code = ev.value("code").toInt();
	const QJsonObject line = peers_.lines.model().get(ev.value("account").toString());
	if (code == 403 && line.value("state").toString() != QLatin1String("registered")) {
		row.insert("reason", QStringLiteral("line_down"));
		ev = row;
	}
	if (!established_.contains(id) && code > 399 && code != 487 &&
	    ev.value("dir").toString() == QLatin1String("out"))
		link_.notice(CallTexts::endReason(code, ev.value("reason").toString()));

	QJsonObject hist = old;
	for (auto it = row.begin(); it != row.end(); ++it)
		hist.insert(it.key(), it.value());
	/* A park that took the call ends it as transferred. */
	if (parking_.remove(id) &&
	    ev.value("reason").toString().contains(QLatin1String("transfer"), Qt::CaseInsensitive))
		link_.notice(tr("Call parked. It waits on the Park key in Keys, where you or a colleague take it back."));
	/* The user's own decline reads as such, not as the busy answer it
	 * sends. */
	row.insert("declined", declined_.contains(id));
	peers_.history.addEnded(hist, established_.value(id, 0), declined_.contains(id));
	emit ended(id, stats_.value(id), established_.value(id));
	established_.remove(id);
	declined_.remove(id);
	holdWish_.remove(id);

	calls_.upsert(row);
	QTimer::singleShot(endedRowMs, this, [this, id] {
		calls_.remove(id);
		stats_.remove(id);
		updateRinging();
		emit removed();
	});
	updateRinging();
}

void Calls::onStats(const QJsonObject &ev)
{
	const QString call = ev.value("call").toString();
	QVariantList &history = stats_[call];
	history.append(ev.toVariantMap());
	while (history.size() > statsHistoryMax)
		history.removeFirst();
	emit statsChanged(call);
}

void Calls::onDisplay(const QJsonObject &ev)
{
	const QString call = ev.value("call").toString();
	if (calls_.indexOf(call) < 0)
		return;
	QJsonObject row{{"call", call}};
	if (ev.contains("name"))
		row.insert("display_name", ev.value("name"));
	if (ev.contains("number"))
		row.insert("display_number", ev.value("number"));
	calls_.upsert(row);
}

void Calls::onRemoteHold(const QJsonObject &ev)
{
	const QString call = ev.value("call").toString();
	/* A boolean, or the text "true" or "false". */
	const QJsonValue hold = ev.value("hold");
	if (calls_.indexOf(call) >= 0)
		calls_.upsert({{"call", call},
			       {"remote_hold", hold.toBool() || hold.toString() == QLatin1String("true")}});
}

void Calls::refresh()
{
	link_.send("call.list", {}, [this](const QJsonObject &r) {
		const QJsonArray list = r.value("data").toObject().value("calls").toArray();
		for (const QJsonValue &v : list) {
			const QJsonObject call = v.toObject();
			if (calls_.indexOf(call.value("call").toString()) >= 0)
				calls_.upsert({{"call", call.value("call")},
					       {"on_hold", call.value("on_hold")},
					       {"conference", call.value("conference")}});
		}
	});
}

void Calls::updateInCall()
{
	bool anyCall = false;
	for (const QJsonObject &row : calls_.rows())
		anyCall = anyCall || !isState(row, "ended");
	if (anyCall != inCall_) {
		inCall_ = anyCall;
		emit inCallChanged(inCall_);
	}
}

void Calls::updateRinging()
{
	updateInCall();
	peers_.ringer.update(calls_);
}

QString Calls::ringing() const
{
	for (const QJsonObject &row : calls_.rows())
		if (isState(row, "incoming"))
			return row.value("call").toString();
	return {};
}

QString Calls::answered() const
{
	for (const QJsonObject &row : calls_.rows())
		if (isState(row, "established") && !row.value("on_hold").toBool())
			return row.value("call").toString();
	return {};
}

void Calls::answer(const QString &call)
{
	link_.send(QStringLiteral("call.answer"), {{"call", call}});
}

void Calls::decline(const QString &call)
{
	declined_.insert(call);
	link_.send(QStringLiteral("call.hangup"), {{"call", call}, {"code", 486}});
}

void Calls::hangup(const QString &call)
{
	if (!established_.contains(call) &&
	    calls_.get(call).value("dir").toString() == QLatin1String("out"))
		cancelling_.insert(call);
	link_.send(QStringLiteral("call.hangup"), {{"call", call}});
}

void Calls::setHold(const QString &call, bool hold)
{
	holdWish_.insert(call, hold);
	link_.send(QStringLiteral("call.hold"), {{"call", call}, {"hold", hold}},
		   [this](const QJsonObject &) { refresh(); });
	QTimer::singleShot(holdSettleMs, this, [this] { refresh(); });
	QTimer::singleShot(holdGiveUp, this, [this, call, hold] { checkHold(call, hold); });
}

void Calls::checkHold(const QString &call, bool hold)
{
	if (!holdWish_.contains(call) || holdWish_.value(call) != hold)
		return;
	link_.send("call.list", {}, [this, call, hold](const QJsonObject &r) {
		const QJsonArray list = r.value("data").toObject().value("calls").toArray();
		for (const QJsonValue &v : list) {
			const QJsonObject c = v.toObject();
			if (c.value("call").toString() != call || holdWish_.value(call) != hold)
				continue;
			holdWish_.remove(call);
			calls_.upsert({{"call", call}, {"on_hold", c.value("on_hold")}});
			if (c.value("on_hold").toBool() != hold)
				link_.notice(hold ? tr("The call couldn't be put on hold. Try again.")
						  : tr("The call couldn't be resumed. Try again."));
		}
	});
}

void Calls::setMute(const QString &call, bool mute)
{
	link_.send(QStringLiteral("call.mute"), {{"call", call}, {"mute", mute}},
		   [this, call, mute](const QJsonObject &r) {
			   if (r.value("ok").toBool())
				   calls_.upsert({{"call", call}, {"muted", mute}});
		   });
}

void Calls::sendDtmf(const QString &call, const QString &digits)
{
	link_.send(QStringLiteral("call.dtmf"), {{"call", call}, {"digits", digits}});
}

void Calls::onTransferFailed(const QJsonObject &ev)
{
	if (parking_.remove(ev.value("call").toString()))
		link_.notice(tr("The park didn't take the call, so it stays here."));
	else if (ev.value("reason").toString().startsWith(QLatin1String("403")))
		link_.notice(tr("The system refused the transfer: only a call with a person can be transferred, not one with voicemail or a menu."));
	else
		link_.notice(tr("Transfer failed."));
}

void Calls::parking(const QString &call)
{
	parking_.insert(call);
}

void Calls::setExtension(const QString &call, const QString &extension)
{
	if (calls_.indexOf(call) >= 0)
		calls_.upsert({{"call", call}, {"extension", extension}});
}

void Calls::transfer(const QString &call, const QString &to)
{
	link_.send(QStringLiteral("call.transfer"), {{"call", call}, {"to", to.trimmed()}},
		   [this](const QJsonObject &r) {
			   if (!r.value("ok").toBool())
				   link_.notice(tr("Transfer failed."));
		   });
}
