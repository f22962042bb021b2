// The greetings side of the voicemail store: the greetings of the mailbox
// shown, the draft of a new one (recorded or imported, conditioned by the
// core, kept there until replaced) and the transfer of a call into a
// colleague's voicemail.
#include "voicemailstore.h"

#include <QJsonArray>

#include <utility>

void VoicemailStore::loadGreetings()
{
	// The "page" tag sets this reply apart from a "saved" one, so that onGreetings() leaves the
	// draft alone.
	cmd(QStringLiteral("voicemail.greetings"), {{"tag", "page"}});
}

void VoicemailStore::playGreeting(const QString &slot)
{
	// A second press on the greeting that plays stops it; playingId_ holds its slot as text.
	if (slot == playingId_)
		stop();
	else
		cmd(QStringLiteral("voicemail.greeting_play"), {{"slot", slot}});
}

void VoicemailStore::startRecording()
{
	draftError_.clear();
	cmd(QStringLiteral("voicemail.greeting_record"));
}

void VoicemailStore::stopRecording()
{
	cmd(QStringLiteral("voicemail.greeting_record"), {{"stop", true}});
}

void VoicemailStore::importFile(const QUrl &file)
{
	// Sent without cmd(), so that a refusal lands in the draft's own state and error instead of
	// the store's error. On success nothing changes here.
	link_.send(QStringLiteral("voicemail.greeting_import"), {{"file", file.toLocalFile()}},
		   [this](const QJsonObject &r) {
			   if (r.value("ok").toBool())
				   return;
			   draftState_ = QStringLiteral("error");
			   draftError_ = r.value("error").toString();
			   emit draftChanged();
		   });
}

void VoicemailStore::playDraft()
{
	if (playingId_ == QLatin1String("draft"))
		stop();
	else
		cmd(QStringLiteral("voicemail.draft_play"));
}

void VoicemailStore::discardDraft()
{
	if (playingId_ == QLatin1String("draft"))
		stop();
	// Only the state shown is reset; apart from a stop() of a playing draft, nothing is sent to
	// the core.
	draftState_ = QStringLiteral("idle");
	draftMs_ = 0;
	draftError_.clear();
	emit draftChanged();
}

void VoicemailStore::saveDraft(const QString &slot)
{
	// The tag decides the draft's fate: onGreetings() drops it only on a list tagged "saved", so a
	// refused save keeps it.
	cmd(QStringLiteral("voicemail.greeting_save"), {{"slot", slot}, {"tag", "saved"}});
}

void VoicemailStore::setActive(int slot)
{
	// A slot below 1 goes out as null, which stands for the default greeting.
	cmd(QStringLiteral("voicemail.greeting_active"),
	    {{"slot", slot >= 1 ? QJsonValue(slot) : QJsonValue(QJsonValue::Null)}, {"tag", "page"}});
}

void VoicemailStore::deleteGreeting(const QString &slot)
{
	// Noted before the command goes out, because the list that follows may no longer name this
	// slot as active. With slot 2 active, deleting "2" stores 2; deleting "3" stores nothing.
	if (activeSlot_.isValid() && !activeSlot_.isNull() && activeSlot_.toString() == slot)
		activeDeleted_ = activeSlot_.toInt();
	cmd(QStringLiteral("voicemail.greeting_delete"), {{"slot", slot}, {"tag", "page"}});
}

void VoicemailStore::transferToVoicemail(const QString &call, const QString &extension)
{
	link_.send(QStringLiteral("call.transfer_to_voicemail"),
		   {{"call", call}, {"extension", extension.trimmed()}}, [this](const QJsonObject &r) {
			   if (r.value("ok").toBool())
				   return;
			   emit notice(r.value("error").toString() == QLatin1String("invalid")
					       ? tr("Enter an extension (digits only).")
					       : tr("The call couldn't be transferred."));
		   });
}

void VoicemailStore::onGreetings(const QJsonObject &ev)
{
	greetings_ = ev.value("slots").toArray().toVariantList();
	activeSlot_ = ev.contains(QLatin1String("active_slot")) ? ev.value("active_slot").toVariant()
								 : QVariant();
	hasName_ = ev.contains(QLatin1String("name")) && !ev.value("name").isNull();
	maxSeconds_ = ev.contains(QLatin1String("max_seconds")) ? ev.value("max_seconds").toInt(120) : 120;
	// The order must take in the new list before restoreActive() asks it for the predecessor.
	activeOrder_.take(greetings_, activeSlot_);
	emit greetingsChanged();
	restoreActive();
	if (ev.value("tag").toString() == QLatin1String("saved")) {
		discardDraft();
		emit draftSaved();
	}
}

void VoicemailStore::restoreActive()
{
	// Runs on each list, but acts only once the deleted slot is missing from it. Say 2 was deleted
	// and 1 was active before it: a list without 2 and with no active slot leads to setActive(1),
	// while one with 3 active is left as it is.
	if (!activeDeleted_)
		return;
	for (const QVariant &g : std::as_const(greetings_))
		if (g.toMap().value(QStringLiteral("slot")).toInt() == activeDeleted_)
			return;
	/* Gone: the greeting active before it takes its place, unless the
	 * user chose another meanwhile. */
	const int deleted = std::exchange(activeDeleted_, 0);
	const int before = activeOrder_.before(deleted);
	const bool defaulted = activeSlot_.isNull() || !activeSlot_.isValid() || activeSlot_.toInt() == deleted;
	if (before && defaulted)
		setActive(before);
}

void VoicemailStore::onRecording(const QJsonObject &ev)
{
	// Each state updates just its own fields; the others keep their last values.
	draftState_ = ev.value("state").toString();
	if (draftState_ == QLatin1String("recording")) {
		draftMs_ = ev.value("elapsed_ms").toInt();
		draftLevel_ = ev.value("level").toDouble();
	} else if (draftState_ == QLatin1String("ready")) {
		draftMs_ = ev.value("duration_ms").toInt();
		draftLevel_ = 0;
	} else if (draftState_ == QLatin1String("error")) {
		draftError_ = ev.value("error").toString();
	}
	emit draftChanged();
}
