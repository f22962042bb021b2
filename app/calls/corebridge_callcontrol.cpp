// What the screens do with a call that is there: answer, decline, end,
// hold, mute, tones, transfer and calling back.
#include "corebridge.h"

namespace {

/* The core may carry out a hold after its reply: the flags are read again
 * this long after the request. */
constexpr int holdSettleMs = 600;
/* Time between ending a call to the mailbox and calling back. */
constexpr int callBackMs = 400;

} // namespace

void CoreBridge::answer(const QString &call)
{
	send(QStringLiteral("call.answer"), {{"call", call}});
}

void CoreBridge::decline(const QString &call)
{
	declinedCalls_.insert(call);
	send(QStringLiteral("call.hangup"), {{"call", call}, {"code", 486}});
}

void CoreBridge::hangup(const QString &call)
{
	send(QStringLiteral("call.hangup"), {{"call", call}});
}

void CoreBridge::setHold(const QString &call, bool hold)
{
	send(QStringLiteral("call.hold"), {{"call", call}, {"hold", hold}},
	     [this](const QJsonObject &) { refreshCalls(); });
	QTimer::singleShot(holdSettleMs, this, [this] { refreshCalls(); });
}

void CoreBridge::setMute(const QString &call, bool mute)
{
	send(QStringLiteral("call.mute"), {{"call", call}, {"mute", mute}},
	     [this, call, mute](const QJsonObject &r) {
		     if (r.value("ok").toBool())
			     calls_.upsert({{"call", call}, {"muted", mute}});
	     });
}

void CoreBridge::unmuteMic()
{
	const QString name = mic_.value("name").toString();
	if (name.isEmpty())
		return;
	send(QStringLiteral("audio.unmute"), {{"name", name}},
	     [this](const QJsonObject &r) {
		     if (!r.value("ok").toBool())
			     emit notice(tr("The system didn't let Sulvan Ilo unmute the microphone. Use the mute key on the keyboard or the headset, or the system's sound settings."));
	     });
}

void CoreBridge::sendDtmf(const QString &call, const QString &digits)
{
	send(QStringLiteral("call.dtmf"), {{"call", call}, {"digits", digits}});
}

void CoreBridge::transfer(const QString &call, const QString &to)
{
	send(QStringLiteral("call.transfer"), {{"call", call}, {"to", to.trimmed()}},
	     [this](const QJsonObject &r) {
		     if (!r.value("ok").toBool())
			     emit notice(tr("Transfer failed."));
	     });
}

void CoreBridge::callBackFrom(const QString &call, const QString &number)
{
	const QString account = calls_.get(call).value("account").toString();
	hangup(call);
	QTimer::singleShot(callBackMs, this,
			   [this, number, account] { dial(number, account); });
}
