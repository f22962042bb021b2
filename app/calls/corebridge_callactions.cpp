// The screens' actions on keys, forwarding, do-not-disturb, poor-audio
// reports, the conference, agent status and calls elsewhere: each handed
// to the object of its area. Placing a call and the mailbox are in
// corebridge_dial.cpp, actions on a call in corebridge_callcontrol.cpp and
// audio devices in corebridge_audio.cpp.
#include "corebridge.h"

#include "areas.h"

namespace {

/* Asks the service to move the user's call from another device here. */
const QString takeHereCode = QStringLiteral("*11");

} // namespace

void CoreBridge::pressKey(int slot, const QString &call)
{
	lineKeys_.press(slot, call);
}

void CoreBridge::setForward(const QString &account, const QString &mode, const QString &to, bool confirm)
{
	forwarding_.set(account, mode, to, confirm);
}

void CoreBridge::reportAudio(const QString &call)
{
	audioReports_.report(call);
}

bool CoreBridge::audioReported(const QString &call) const
{
	return audioReports_.reported(call);
}

void CoreBridge::mergeCalls()
{
	conference_.merge();
}

void CoreBridge::splitCall(const QString &call)
{
	conference_.split(call);
}

void CoreBridge::addToConference(const QString &call)
{
	conference_.add(call);
}

void CoreBridge::endConference()
{
	conference_.end();
}

void CoreBridge::removeParticipant(const QString &id)
{
	conference_.removeParticipant(id);
}

void CoreBridge::setAgentStatus(const QString &agent, const QString &status)
{
	agents_.setStatus(agent, status);
}

void CoreBridge::takeCallHere(const QString &account)
{
	dial(takeHereCode, account, QString());
}

void CoreBridge::featureCode(const QString &code)
{
	dial(code, QString(), QString());
}
