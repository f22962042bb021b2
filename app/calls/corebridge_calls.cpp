// The calls model and the tones of ringing and waiting calls.
#include "corebridge.h"

#include <QJsonArray>

void CoreBridge::onCallState(QJsonObject ev)
{
	const QString id = ev.value("call").toString();
	const QString state = ev.value("state").toString();
	const QString peer = ev.value("peer").toString();
	ev.remove("ev");
	ev.insert("number", numberOf(peer));
	ev.insert("display", displayFor(peer, ev.value("peer_name").toString()));

	if (state == QLatin1String("ended")) {
		calls_.remove(id);
		callStats_.remove(id);
	} else {
		const bool known = calls_.indexOf(id) >= 0;
		calls_.upsert(ev);
		if (!known && state == QLatin1String("incoming"))
			emit incomingCall(id);
	}
	updateRinging();
}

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

void CoreBridge::updateRinging()
{
	bool anyCall = false, ringing = false, active = false;
	for (const QJsonObject &row : calls_.rows()) {
		const QString s = row.value(QLatin1String("state")).toString();
		anyCall = anyCall || s != QLatin1String("ended");
		ringing = ringing || s == QLatin1String("incoming");
		active = active || s == QLatin1String("outgoing") ||
			 s == QLatin1String("early") ||
			 s == QLatin1String("established");
	}
	if (anyCall != inCall_) {
		inCall_ = anyCall;
		emit inCallChanged(inCall_);
	}

	const bool wait = ringing && active && !dnd_;
	if (wait != waitTonePlaying_) {
		waitTonePlaying_ = wait;
		send("audio.wait_tone", {{"on", wait}});
	}
	const bool ring = ringing && !active && ringtoneEnabled_ && !dnd_;
	if (ring != ringtonePlaying_) {
		ringtonePlaying_ = ring;
		send("audio.ring", ring ? QJsonObject{{"file", ringtonePath_}}
					: QJsonObject{{"stop", true}});
	}
}

QVariantList CoreBridge::callStats(const QString &call) const
{
	return callStats_.value(call);
}
