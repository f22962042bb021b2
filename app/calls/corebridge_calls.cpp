// The calls model, the end of a call and the tones of ringing and waiting
// calls.
#include "corebridge.h"

#include "areas.h"
#include "numberforms.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

/* How long an ended call stays on screen with its end. */
constexpr int endedRowMs = 1500;

bool isState(const QJsonObject &row, const char *state)
{
	return row.value(QLatin1String("state")).toString() == QLatin1String(state);
}

} // namespace

// Only outgoing calls count. The configured mailbox number, or *98 when none is set, is matched
// along with two fixed numbers, so with a mailbox of 700 a call to 700, 855 or *98 is voicemail.
// The peer's name decides when the number matches none of them, but a peer without a number never
// counts.
bool CoreBridge::isVoicemailCall(const QJsonObject &ev) const
{
	if (ev.value("dir").toString() != QLatin1String("out"))
		return false;
	const QString n = numberforms::numberOf(ev.value("peer").toString());
	if (n.isEmpty())
		return false;
	QString mailbox = setting(QStringLiteral("voicemail.number")).toString();
	if (mailbox.isEmpty())
		mailbox = QStringLiteral("*98");
	return n == mailbox || n == QLatin1String("855") ||
	       n == QLatin1String("*98") ||
	       ev.value("peer_name").toString().compare(QLatin1String("Voice Mail"),
							  Qt::CaseInsensitive) == 0;
}

// Builds the row the screens show from the event plus the derived number, name and voicemail flag.
// An ended call leaves through endCall; any other state updates the model and then the tones.
void CoreBridge::onCallState(QJsonObject ev)
{
	const QString id = ev.value("call").toString();
	const QString state = ev.value("state").toString();
	const QString peer = ev.value("peer").toString();
	QJsonObject row = ev;
	row.remove("ev");
	row.insert("number", numberforms::numberOf(peer));
	row.insert("display", areas_->contacts.displayFor(peer, ev.value("peer_name").toString()));
	row.insert("voicemail", isVoicemailCall(ev));

	// The time is taken at the first "established" only. A later report of the same state, such as
	// after a hold, must not restart the call's clock or ask for the memo again.
	if (state == QLatin1String("established") && !establishedTimes_.contains(id)) {
		const qint64 now = QDateTime::currentMSecsSinceEpoch();
		establishedTimes_.insert(id, now);
		row.insert("established_at", double(now));
		/* The first seconds of a call with a caller nobody knows yet,
		 * once per call. */
		const QString number = row.value("number").toString();
		if (areas_->records.memos().recordOn() && memoUnknown(number) &&
		    !row.value("voicemail").toBool())
			send("memo.capture", {{"call", id}, {"number", number}});
	}

	if (state == QLatin1String("ended")) {
		endCall(id, ev, row);
		return;
	}

	// Read before upsert adds the row; afterwards every call would be known and incomingCall would
	// never be emitted. A repeated "incoming" for the same call stays quiet.
	const bool known = calls_.indexOf(id) >= 0;
	calls_.upsert(row);
	refreshCalls();
	if (!known && state == QLatin1String("incoming"))
		emit incomingCall(id);
	updateRinging();
}

// Explains a failed outgoing call, writes the history entry, closes the audio report and lets the
// row linger briefly. The start time and the declined mark must still be there for the history, so
// they are dropped only after it is written.
void CoreBridge::endCall(const QString &id, QJsonObject ev, QJsonObject row)
{
	const QJsonObject old = calls_.get(id);
	const int code = ev.value("code").toInt();
	const QJsonObject line = accounts_.get(ev.value("account").toString());
	// A 403 on a line that isn't registered is put down to the line, not to the number called.
	// Copying row into ev lets the notice below use the new reason too.
	if (code == 403 && line.value("state").toString() != QLatin1String("registered")) {
		row.insert("reason", QStringLiteral("line_down"));
		ev = row;
	}
	// Only an outgoing call that was never answered gets a notice, and only for codes from 400 up.
	// 487 is left out because it is SIP's answer to a cancelled call: 486 (busy) gives a notice,
	// 487 none.
	if (!establishedTimes_.contains(id) && code > 399 && code != 487 &&
	    ev.value("dir").toString() == QLatin1String("out"))
		emit notice(endReason(code, ev.value("reason").toString()));

	// The last event needn't repeat everything learned earlier, so its fields are laid over the
	// stored row and the others are kept.
	QJsonObject hist = old;
	for (auto it = row.begin(); it != row.end(); ++it)
		hist.insert(it.key(), it.value());
	// A start time of 0 marks a call that was never established.
	areas_->history.addEnded(hist, establishedTimes_.value(id, 0), declinedCalls_.contains(id));
	audioReports_.finish(id, callStats_.value(id), establishedTimes_.value(id));
	establishedTimes_.remove(id);
	declinedCalls_.remove(id);

	calls_.upsert(row);
	// The statistics stay as long as the row, so a screen still showing the ended call can read
	// them.
	QTimer::singleShot(endedRowMs, this, [this, id] {
		calls_.remove(id);
		callStats_.remove(id);
		updateRinging();
		audioReports_.handOver();
	});
	updateRinging();
}

// Asks the core for its calls and copies only the hold and conference flags. The reply comes
// later, so a call whose row has gone by then is skipped rather than added again.
void CoreBridge::refreshCalls()
{
	send("call.list", {}, [this](const QJsonObject &r) {
		const QJsonArray list =
			r.value("data").toObject().value("calls").toArray();
		for (const QJsonValue &v : list) {
			const QJsonObject call = v.toObject();
			if (calls_.indexOf(call.value("call").toString()) >= 0)
				calls_.upsert({{"call", call.value("call")},
					       {"on_hold", call.value("on_hold")},
					       {"conference", call.value("conference")}});
		}
	});
}

void CoreBridge::updateInCall()
{
	// Ended rows stay in the model for a moment but don't count, so the user is out of the call as
	// soon as the last one ends.
	bool anyCall = false;
	for (const QJsonObject &row : calls_.rows())
		anyCall = anyCall || !isState(row, "ended");
	if (anyCall != inCall_) {
		inCall_ = anyCall;
		emit inCallChanged(inCall_);
	}
}

// Works out from all rows which tone should sound and tells the core only when that changes. It
// must run after each change of a call's state, of the ring switch or of do-not-disturb.
void CoreBridge::updateRinging()
{
	updateInCall();
	bool ringing = false, active = false;
	for (const QJsonObject &row : calls_.rows()) {
		// A call on hold still has the state "established", so it counts as active too.
		ringing = ringing || isState(row, "incoming");
		active = active || isState(row, "outgoing") ||
			 isState(row, "early") || isState(row, "established");
	}

	// The two tones exclude each other: an incoming call beside an active one gives the waiting
	// tone, an incoming call alone the ringtone. Do-not-disturb silences both, while the ring
	// switch affects only the ringtone.
	const bool wait = ringing && active && !areas_->dnd.active();
	if (wait != waitTonePlaying_) {
		waitTonePlaying_ = wait;
		send("audio.wait_tone", {{"on", wait}});
	}
	const bool ring = ringing && !active && ringtoneEnabled_ && !areas_->dnd.active();
	if (ring != ringtonePlaying_) {
		ringtonePlaying_ = ring;
		send("audio.ring", ring ? QJsonObject{{"file", ringtonePath_}}
					: QJsonObject{{"stop", true}});
	}
}

// The first incoming call in the model's order, or an empty string when none rings.
QString CoreBridge::ringingCall() const
{
	for (const QJsonObject &row : calls_.rows())
		if (isState(row, "incoming"))
			return row.value("call").toString();
	return {};
}

// The first established call that isn't on hold, or an empty string when all are held or none is
// there.
QString CoreBridge::answeredCall() const
{
	for (const QJsonObject &row : calls_.rows())
		if (isState(row, "established") && !row.value("on_hold").toBool())
			return row.value("call").toString();
	return {};
}

QVariantList CoreBridge::callStats(const QString &call) const
{
	return callStats_.value(call);
}
