// The call, line, key, forwarding, agent and audio-device actions of the
// screens. Placing a call, calling the mailbox, sending tones and a number
// given to the program are here; the others are not built yet and answer
// plainly (see notBuilt).
#include "corebridge.h"

#include <QRegularExpression>

#include <utility>

void CoreBridge::pressKey(int slot, const QString &call)
{
	notBuilt("pressKey");
}

QString CoreBridge::answeredCall() const
{
	return {};
}

QString CoreBridge::lineName(const QString &account) const
{
	return {};
}

void CoreBridge::setForward(const QString &account, const QString &mode, const QString &to, bool confirm)
{
	notBuilt("setForward");
}

void CoreBridge::callBackFrom(const QString &call, const QString &number)
{
	notBuilt("callBackFrom");
}

void CoreBridge::dialWith(const QString &to, const QString &account, const QString &callerId)
{
	notBuilt("dialWith");
}

QString CoreBridge::lineForNumber(const QString &number) const
{
	return {};
}

void CoreBridge::answer(const QString &call)
{
	notBuilt("answer");
}

void CoreBridge::decline(const QString &call)
{
	notBuilt("decline");
}

void CoreBridge::hangup(const QString &call)
{
	notBuilt("hangup");
}

void CoreBridge::setHold(const QString &call, bool hold)
{
	notBuilt("setHold");
}

void CoreBridge::setMute(const QString &call, bool mute)
{
	notBuilt("setMute");
}

void CoreBridge::unmuteMic()
{
	notBuilt("unmuteMic");
}

void CoreBridge::sendDtmf(const QString &call, const QString &digits)
{
	send(QStringLiteral("call.dtmf"), {{"call", call}, {"digits", digits}});
}

void CoreBridge::transfer(const QString &call, const QString &to)
{
	notBuilt("transfer");
}

void CoreBridge::reportAudio(const QString &call)
{
	notBuilt("reportAudio");
}

bool CoreBridge::audioReported(const QString &call) const
{
	return false;
}

void CoreBridge::mergeCalls()
{
	notBuilt("mergeCalls");
}

void CoreBridge::splitCall(const QString &call)
{
	notBuilt("splitCall");
}

void CoreBridge::addToConference(const QString &call)
{
	notBuilt("addToConference");
}

void CoreBridge::endConference()
{
	notBuilt("endConference");
}

void CoreBridge::removeParticipant(const QString &id)
{
	notBuilt("removeParticipant");
}

void CoreBridge::setAgentStatus(const QString &agent, const QString &status)
{
	notBuilt("setAgentStatus");
}

QString CoreBridge::ringingCall() const
{
	return {};
}

void CoreBridge::takeCallHere(const QString &account)
{
	notBuilt("takeCallHere");
}

void CoreBridge::featureCode(const QString &code)
{
	notBuilt("featureCode");
}

void CoreBridge::useAudioDevice(const QVariantMap &dev, bool always)
{
	notBuilt("useAudioDevice");
}

void CoreBridge::skipAudioDevice(const QVariantMap &dev, bool always)
{
	notBuilt("skipAudioDevice");
}

void CoreBridge::forgetAudioDevices()
{
	notBuilt("forgetAudioDevices");
}

void CoreBridge::selectAudio(const QString &kind, const QString &driver, const QString &name)
{
	notBuilt("selectAudio");
}

void CoreBridge::keyTone(const QString &key, const QString &level)
{
	notBuilt("keyTone");
}

void CoreBridge::dial(const QString &target, const QString &account,
		      const QString &callerId)
{
	QJsonObject args{{"to", target}};
	if (!account.isEmpty())
		args.insert("account", account);
	if (!callerId.isEmpty())
		args.insert("caller_id", callerId);
	send(QStringLiteral("call.dial"), args, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			emit notice(tr("The call couldn't be placed."));
	});
}

void CoreBridge::callVoicemail(const QString &account)
{
	QJsonObject args;
	if (!account.isEmpty())
		args.insert("account", account);
	send(QStringLiteral("voicemail.call"), args, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			emit notice(tr("Your voicemail couldn't be called."));
	});
}

void CoreBridge::handleUri(const QString &uri)
{
	QString target = uri.trimmed();
	for (const char *scheme : {"tel:", "sip:", "sips:"})
		if (target.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
			target = target.mid(int(qstrlen(scheme)));
			break;
		}
	if (!target.contains(QLatin1Char('@')))
		target.remove(QRegularExpression(QStringLiteral("[^0-9*#+A-Za-z]")));
	if (target.isEmpty())
		return;
	/* A number given before a line is up waits for the first one. */
	pendingUri_ = target;
	dialPendingUri();
}

void CoreBridge::dialPendingUri()
{
	if (pendingUri_.isEmpty() || !lineOk())
		return;
	dial(std::exchange(pendingUri_, QString()));
}
