// The screens' surface of the people area (contacts, history, records) and
// the voicemail counters, each member handed to its area's object.
#include "corebridge.h"

#include "areas.h"
#include "numberforms.h"
#include "ownlines.h"

// Connects the signals of the people area to the bridge's own and joins the history to the objects
// it works with. It needs areas_ to exist and must run once per bridge, since a repeated connect
// would deliver each signal twice.
void CoreBridge::relayPeople()
{
	Contacts &contacts = areas_->contacts;
	History &history = areas_->history;
	Records &records = areas_->records;
	VoicemailCounts &voicemail = areas_->voicemail;
	connect(&contacts, &Contacts::directoryChanged, this, &CoreBridge::directoryChanged);
	connect(&contacts, &Contacts::saved, this, &CoreBridge::contactSaved);
	connect(&contacts, &Contacts::faultChanged, this, &CoreBridge::contactsFaultChanged);
	// Attached before the history's signals are connected, so whatever the history emits while
	// attaching does not reach the screens. The history is given the lines and the records here,
	// so this has to stay ahead of any use that relies on them.
	history.attach(areas_->lines, records);
	connect(&history, &History::sourceChanged, this, &CoreBridge::historySourceChanged);
	connect(&history, &History::missedChanged, this, &CoreBridge::missedCallsChanged);
	connect(&history, &History::callEnded, this, &CoreBridge::callEnded);
	connect(&records, &Records::memoChanged, this, &CoreBridge::memoChanged);
	connect(&records, &Records::memoPlayingChanged, this, &CoreBridge::memoPlayingChanged);
	connect(&records, &Records::spamChanged, this, &CoreBridge::spamChanged);
	connect(&records, &Records::placesChanged, this, &CoreBridge::placesChanged);
	connect(&voicemail, &VoicemailCounts::changed, this, &CoreBridge::voicemailChanged);
	connect(&voicemail, &VoicemailCounts::arrived, this, &CoreBridge::voicemailArrived);
	/* The rows' texts change in the frame of the language's change. */
	connect(this, &CoreBridge::languageChanged, contacts.model(), &ContactRows::retranslate);
	connect(this, &CoreBridge::languageChanged, &history, &History::retranslate);
}

// These getters read the area at each call and store nothing in the bridge; the signals connected
// in relayPeople() tell the screens when to read again.
QString CoreBridge::directoryName() const { return areas_->contacts.directoryName(); }
QString CoreBridge::contactsFault() const { return areas_->contacts.fault(); }
int CoreBridge::missedCalls() const { return areas_->history.missedCalls(); }
int CoreBridge::voicemailNew() const { return areas_->voicemail.newMessages(); }
int CoreBridge::voicemailOld() const { return areas_->voicemail.oldMessages(); }
bool CoreBridge::voicemailKnown() const { return areas_->voicemail.known(); }
JsonListModel *CoreBridge::contacts() { return areas_->contacts.model(); }
JsonListModel *CoreBridge::history() { return areas_->history.shown(); }
bool CoreBridge::callLogEnabled() const { return areas_->history.callLogEnabled(); }
bool CoreBridge::callLogOlder() const { return areas_->history.callLogOlder(); }
QVariantMap CoreBridge::memo() const { return areas_->records.memo(); }
QString CoreBridge::memoPlaying() const { return areas_->records.memoPlaying(); }
QString CoreBridge::memoVoices() const { return areas_->records.memoVoices(); }
// spamOf() is a plain call that cannot announce a new answer. The revision and spamChanged let a
// screen notice that answers it already holds may be out of date; placesRevision() and
// placesChanged do the same for placeOf().
int CoreBridge::spamRevision() const { return areas_->records.spamRevision(); }
int CoreBridge::placesRevision() const { return areas_->records.placesRevision(); }

void CoreBridge::watchContact(const QString &contactId, const QString &phoneId, bool watch)
{
	areas_->contacts.watch(contactId, phoneId, watch);
}

// Concerns the missed calls alone; clearHistory() is the separate call for the history itself.
void CoreBridge::clearMissedCalls() { areas_->history.clearMissed(); }
void CoreBridge::saveContact(const QVariantMap &contact) { areas_->contacts.save(contact); }
void CoreBridge::deleteContact(const QString &id) { areas_->contacts.remove(id); }
void CoreBridge::setFavorite(const QString &id, bool favorite) { areas_->contacts.setFavorite(id, favorite); }
void CoreBridge::clearHistory() { areas_->history.clear(); }
void CoreBridge::callLogMore() { areas_->history.more(); }
void CoreBridge::deleteHistory(const QString &id) { areas_->history.remove(id); }

// This and the two calls below work from the text alone and ask no area, so their result does not
// depend on the contacts or on a known line.
QString CoreBridge::pastedNumber(const QString &text) const { return numberforms::pastedNumber(text); }
QString CoreBridge::prettyNumber(const QString &number) const { return numberforms::prettyNumber(number); }
QString CoreBridge::normalizeNumber(const QString &text) const { return numberforms::normalizeNumber(text); }
bool CoreBridge::memoUnknown(const QString &number) const { return areas_->records.memoUnknown(number); }
// Looks a person up by number, and contactPerson() by the contact's id. relayPeople() connects no
// signal of the persons object, so a screen has to ask again on the signals of the other areas.
QVariantMap CoreBridge::person(const QString &number) const { return areas_->persons.person(number); }
QVariantMap CoreBridge::contactPerson(const QString &contactId) const { return areas_->persons.ofContact(contactId); }

// Returns a map for the screens to work on. Saving is a step of its own: the map has to come back
// through saveContact().
QVariantMap CoreBridge::newContact(const QString &number, const QString &name) const
{
	return areas_->contacts.newContact(number, name);
}

QVariantMap CoreBridge::contactFor(const QString &number) const { return areas_->contacts.contactFor(number); }
// Starts from one call in the history by its id, while memoClipFor() starts from a number.
QVariantMap CoreBridge::memoClipOfCall(const QString &historyId) const { return areas_->records.memoClipOfCall(historyId); }
QVariantMap CoreBridge::memoClipFor(const QString &number) const { return areas_->records.memoClipFor(number); }
QString CoreBridge::memoNoteFor(const QString &number) const { return areas_->records.memoNoteFor(number); }
void CoreBridge::setMemoNote(const QString &number, const QString &text) { areas_->records.setMemoNote(number, text); }
void CoreBridge::playMemo(const QString &clip, const QString &voices) { areas_->records.playMemo(clip, voices); }
void CoreBridge::stopMemo() { areas_->records.stopMemo(); }
void CoreBridge::deleteMemo(const QString &clip) { areas_->records.deleteMemo(clip); }
QStringList CoreBridge::memoToSave() const { return areas_->records.memoToSave(); }
void CoreBridge::memoDismiss(const QString &number) { areas_->records.memoDismiss(number); }
QString CoreBridge::spamOf(const QString &number) const { return areas_->records.spamOf(number); }
// Not const, unlike spamOf(), so a lookup may change the state of the records area. When the
// language changes while the core runs, applyLanguage() calls placesArrived() on that same area.
QString CoreBridge::placeOf(const QString &number) { return areas_->records.placeOf(number); }
// A rule about the number itself: it asks SpamMarks directly, not the records area, so it does not
// say whether the number is marked.
bool CoreBridge::spamReportable(const QString &number) const { return SpamMarks::reportable(number); }

void CoreBridge::markSpam(const QString &number, const QString &note, const QString &clip)
{
	areas_->records.markSpam(number, note, clip);
}

void CoreBridge::unmarkSpam(const QString &number) { areas_->records.unmarkSpam(number); }
bool CoreBridge::hasContact(const QString &number) const { return areas_->contacts.hasContact(number); }

QVariantList CoreBridge::searchContacts(const QString &query, int max) const
{
	// max is passed on as it came; the bridge neither checks its range nor shortens the list.
	return areas_->contacts.search(query, max);
}

bool CoreBridge::contactMatches(const QVariantMap &row, const QString &query) const
{
	return areas_->contacts.matches(row, query);
}

QString CoreBridge::displayFor(const QString &peer, const QString &peerName) const
{
	// The name can come from the lines or from the contacts, so both are passed. A change in
	// either can change the answer for the same peer.
	return ownlines::nameOf(areas_->lines, areas_->contacts, peer, peerName);
}
