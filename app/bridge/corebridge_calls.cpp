// The screens' surface of the calls area (calls, lines, dialling, audio
// devices, conference, keys, do-not-disturb, forwarding, agents, calls
// elsewhere, poor-audio reports), each member handed to its area's object.
#include "corebridge.h"

#include "areas.h"
#include "calltexts.h"

// Joins the screens to the objects held in areas_, in two directions. Signals come up through the
// connections that relayCalls() makes; requests and reads go down through short members that hand
// their arguments to the object in charge. No state of calls, lines or devices is kept here, and
// the setters emit nothing themselves: news of a change comes back through the relayed signals.
// relayCalls() needs areas_ filled and must run just once, since a second run would add the
// connections again and each relayed signal would then come out twice.
void CoreBridge::relayCalls()
{
	Calls &calls = areas_->calls;
	Lines &lines = areas_->lines;
	// Signal is joined to signal, so the bridge emits its own with the arguments it received and
	// no slot runs between. A bridge signal may take fewer arguments than the area's, not more,
	// and those it takes must match in type and order.
	connect(&calls, &Calls::incoming, this, &CoreBridge::incomingCall);
	connect(&calls, &Calls::statsChanged, this, &CoreBridge::callStatsChanged);
	connect(&calls, &Calls::inCallChanged, this, &CoreBridge::inCallChanged);
	connect(&lines, &Lines::changed, this, &CoreBridge::linesChanged);
	connect(&lines, &Lines::registrationChanged, this, &CoreBridge::registrationChanged);
	connect(&lines, &Lines::defaultLineChanged, this, &CoreBridge::defaultLineChanged);
	connect(&areas_->dialer, &Dialer::callerIdAsk, this, &CoreBridge::callerIdAsk);
	connect(&areas_->ringer, &Ringer::enabledChanged, this, &CoreBridge::ringtoneEnabledChanged);
	connect(&areas_->dnd, &DoNotDisturb::changed, this, &CoreBridge::dndChanged);
	connect(&areas_->audio, &AudioDevices::changed, this, &CoreBridge::audioDevicesChanged);
	connect(&areas_->audio, &AudioDevices::offered, this, &CoreBridge::audioDeviceOffered);
	connect(&areas_->audio, &AudioDevices::micChanged, this, &CoreBridge::micChanged);
	connect(&areas_->reports, &AudioReports::changed, this, &CoreBridge::audioReportsChanged);
	connect(&areas_->reports, &AudioReports::ready, this, &CoreBridge::audioReportReady);
	connect(&areas_->conference, &Conference::changed, this, &CoreBridge::confChanged);
	connect(&areas_->agents, &Agents::changed, this, &CoreBridge::agentsChanged);
	connect(&areas_->keys, &LineKeys::changed, this, &CoreBridge::keysChanged);
	connect(&areas_->keys, &LineKeys::linePressed, this, &CoreBridge::lineKeyPressed);
	connect(&areas_->elsewhere, &CallsElsewhere::changed, this, &CoreBridge::callElsewhereChanged);
	connect(&areas_->forwarding, &Forwarding::changed, this, &CoreBridge::forwardChanged);
	connect(&areas_->forwarding, &Forwarding::result, this, &CoreBridge::forwardResult);
}

// The pointer is passed on as the area gives it; nothing is copied and no ownership is taken here.
JsonListModel *CoreBridge::calls() { return areas_->calls.model(); }
JsonListModel *CoreBridge::accounts() { return areas_->lines.model(); }
// This and the getters below ask the area's object at each call. Nothing is cached in the bridge,
// so there is no second copy to keep in step.
QVariantMap CoreBridge::audioDevices() const { return areas_->audio.lists(); }
QVariantMap CoreBridge::mic() const { return areas_->audio.mic(); }
bool CoreBridge::dnd() const { return areas_->dnd.active(); }
// Emits nothing here: dndChanged comes from DoNotDisturb::changed, through the connection in
// relayCalls().
void CoreBridge::setDnd(bool on) { areas_->dnd.set(on); }
QString CoreBridge::dndMode() const { return areas_->dnd.mode(); }
qlonglong CoreBridge::dndUntil() const { return areas_->dnd.until(); }
QVariantList CoreBridge::forwards() const { return areas_->forwarding.list(); }
QVariantList CoreBridge::lines() const { return areas_->lines.list(); }
QVariantList CoreBridge::keys() const { return areas_->keys.keys(); }
bool CoreBridge::keysPlaced() const { return areas_->keys.placed(); }
QVariantMap CoreBridge::callElsewhere() const { return areas_->elsewhere.offered(); }
QString CoreBridge::defaultLine() const { return areas_->lines.defaultLine(); }
// The lock that defaultLineLocked() reports isn't consulted here; the account goes straight to
// Lines.
void CoreBridge::setDefaultLine(const QString &account) { areas_->lines.setDefaultLine(account); }
bool CoreBridge::defaultLineLocked() const { return areas_->lines.defaultLineLocked(); }
bool CoreBridge::ringtoneEnabled() const { return areas_->ringer.enabled(); }
void CoreBridge::setRingtoneEnabled(bool on) { areas_->ringer.setEnabled(on); }
QString CoreBridge::registration() const { return areas_->lines.registration(); }
QString CoreBridge::backupRegistration() const { return areas_->lines.backupRegistration(); }
QString CoreBridge::lineStatus() const { return areas_->lines.status(); }
bool CoreBridge::lineOk() const { return areas_->lines.ok(); }
QVariantList CoreBridge::agents() const { return areas_->agents.list(); }
QString CoreBridge::confMode() const { return areas_->conference.mode(); }
QString CoreBridge::confRoomCall() const { return areas_->conference.roomCall(); }
QVariantList CoreBridge::confParticipants() const { return areas_->conference.participants(); }
void CoreBridge::rebuildLines(const QJsonObject &reply) { areas_->lines.rebuild(reply); }
void CoreBridge::handleUri(const QString &uri) { areas_->dialer.handleUri(uri); }

// The last argument has no name and isn't read: the text depends on the code and the reason alone,
// whatever a caller passes third.
QString CoreBridge::endReason(int code, const QString &reason, const QString &) const
{
	return CallTexts::endReason(code, reason);
}

QString CoreBridge::registrationReason(const QString &reason, const QString &) const
{
	return CallTexts::registrationReason(reason);
}

// The slot goes on without a range check, and an empty call is handed over like any other.
void CoreBridge::pressKey(int slot, const QString &call) { areas_->keys.press(slot, call); }
QString CoreBridge::answeredCall() const { return areas_->calls.answered(); }
QString CoreBridge::lineName(const QString &account) const { return areas_->lines.name(account); }

// Returns nothing, so a screen learns of the outcome through forwardChanged and forwardResult,
// which relayCalls() joins to Forwarding's signals.
void CoreBridge::setForward(const QString &account, const QString &mode, const QString &to, bool confirm)
{
	areas_->forwarding.set(account, mode, to, confirm);
}

void CoreBridge::callVoicemail(const QString &account) { areas_->dialer.callVoicemail(account); }
void CoreBridge::callBackFrom(const QString &call, const QString &number) { areas_->dialer.callBackFrom(call, number); }

// All three arguments are strings, so an exchange of account and callerId would still compile.
// Keep the order target, account, caller ID here and in dialWith().
void CoreBridge::dial(const QString &target, const QString &account, const QString &callerId)
{
	areas_->dialer.dial(target, account, callerId);
}

void CoreBridge::dialWith(const QString &to, const QString &account, const QString &callerId)
{
	areas_->dialer.dialWith(to, account, callerId);
}

QString CoreBridge::lineForNumber(const QString &number) const { return areas_->lines.forNumber(number); }
bool CoreBridge::ownNumber(const QString &number) const { return areas_->lines.isOwn(number); }
// The members that act on one call pass its identifier on unchecked and return nothing; an empty
// or outdated one is left to the area's object.
void CoreBridge::answer(const QString &call) { areas_->calls.answer(call); }
void CoreBridge::decline(const QString &call) { areas_->calls.decline(call); }
void CoreBridge::hangup(const QString &call) { areas_->calls.hangup(call); }
// The wanted state is passed, not a toggle: true asks for hold and false ends it, whatever the
// state was before.
void CoreBridge::setHold(const QString &call, bool hold) { areas_->calls.setHold(call, hold); }
void CoreBridge::setMute(const QString &call, bool mute) { areas_->calls.setMute(call, mute); }
// Goes to the audio devices and names no call, unlike setMute(), which goes to Calls for one call.
void CoreBridge::unmuteMic() { areas_->audio.unmuteMic(); }
void CoreBridge::sendDtmf(const QString &call, const QString &digits) { areas_->calls.sendDtmf(call, digits); }
void CoreBridge::transfer(const QString &call, const QString &to) { areas_->calls.transfer(call, to); }
void CoreBridge::reportAudio(const QString &call) { areas_->reports.report(call); }
// Must be asked with the same identifier that reportAudio() was given, as both go to the same
// reports object.
bool CoreBridge::audioReported(const QString &call) const { return areas_->reports.reported(call); }
void CoreBridge::mergeCalls() { areas_->conference.merge(); }
void CoreBridge::splitCall(const QString &call) { areas_->conference.split(call); }
void CoreBridge::addToConference(const QString &call) { areas_->conference.add(call); }
void CoreBridge::endConference() { areas_->conference.end(); }
void CoreBridge::removeParticipant(const QString &id) { areas_->conference.removeParticipant(id); }
void CoreBridge::setAgentStatus(const QString &agent, const QString &status) { areas_->agents.setStatus(agent, status); }
QString CoreBridge::ringingCall() const { return areas_->calls.ringing(); }
// The dialer does this, not the object behind callElsewhere(), which is only read here. The
// argument is therefore a line's account, not a call's identifier.
void CoreBridge::takeCallHere(const QString &account) { areas_->dialer.takeCallHere(account); }
void CoreBridge::featureCode(const QString &code) { areas_->dialer.featureCode(code); }
// This and skipAudioDevice() take the device as a map, with the flag passed on as given;
// forgetAudioDevices() takes no device at all.
void CoreBridge::useAudioDevice(const QVariantMap &dev, bool always) { areas_->audio.use(dev, always); }
void CoreBridge::skipAudioDevice(const QVariantMap &dev, bool always) { areas_->audio.skip(dev, always); }
void CoreBridge::forgetAudioDevices() { areas_->audio.forget(); }
void CoreBridge::refreshAudioDevices() { areas_->audio.refresh(); }

// Three strings again: kind, driver and name must stay in this order, since the compiler can't
// tell them apart.
void CoreBridge::selectAudio(const QString &kind, const QString &driver, const QString &name)
{
	areas_->audio.select(kind, driver, name);
}

void CoreBridge::keyTone(const QString &key, const QString &level) { areas_->audio.keyTone(key, level); }
// The figures are fetched on request; callStatsChanged is the signal to follow for knowing when to
// ask again.
QVariantList CoreBridge::callStats(const QString &call) const { return areas_->calls.stats(call); }
