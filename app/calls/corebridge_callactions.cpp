// The call, line, key, forwarding, agent and audio-device actions of the
// screens. Placing a call, calling the mailbox and sending tones are in
// corebridge_dial.cpp and corebridge_callcontrol.cpp; the others are not
// built yet and answer plainly (see notBuilt).
#include "corebridge.h"

void CoreBridge::pressKey(int slot, const QString &call)
{
	notBuilt("pressKey");
}

void CoreBridge::setForward(const QString &account, const QString &mode, const QString &to, bool confirm)
{
	notBuilt("setForward");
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

