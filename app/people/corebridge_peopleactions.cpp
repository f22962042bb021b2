// The people actions and look-ups of the screens: the call memos (kept in
// records_.memos()), and the contacts and history actions that are not
// built yet, each of which answers plainly (see notBuilt).
#include "corebridge.h"

void CoreBridge::watchContact(const QString &contactId, const QString &phoneId, bool watch)
{
	notBuilt("watchContact");
}

void CoreBridge::saveContact(const QVariantMap &contact)
{
	notBuilt("saveContact");
}

void CoreBridge::deleteContact(const QString &id)
{
	notBuilt("deleteContact");
}

void CoreBridge::setFavorite(const QString &id, bool favorite)
{
	notBuilt("setFavorite");
}

void CoreBridge::clearHistory()
{
	notBuilt("clearHistory");
}

void CoreBridge::callLogMore()
{
	notBuilt("callLogMore");
}

bool CoreBridge::memoUnknown(const QString &number) const
{
	return records_.memos().unknown(number);
}

QVariantMap CoreBridge::person(const QString &number) const
{
	return {};
}

QVariantMap CoreBridge::newContact(const QString &number, const QString &name) const
{
	return {};
}

QVariantMap CoreBridge::contactFor(const QString &number) const
{
	return {};
}

// Finds the memo clip that belongs to one history row. The row itself is handed along just when
// the id is not in localHistory_ and the call log is on; for a local row the memos get the id and
// an empty object.
QVariantMap CoreBridge::memoClipOfCall(const QString &historyId) const
{
	/* A row of the service's call log, not one of this computer's. */
	const bool callLogRow = callLogEnabled_ && localHistory_.indexOf(historyId) < 0;
	return records_.memos().clipOfHistoryRow(historyId, callLogRow ? callLog_.get(historyId)
								      : QJsonObject());
}

// Looks by number rather than by history row, so it also answers where no call is at hand;
// memoClipOfCall is the one for a single row.
QVariantMap CoreBridge::memoClipFor(const QString &number) const
{
	return records_.memos().index().newestClipOf(number);
}

QString CoreBridge::memoNoteFor(const QString &number) const
{
	return records_.memos().index().noteOf(number);
}

void CoreBridge::setMemoNote(const QString &number, const QString &text)
{
	records_.memos().setNote(number, text);
}

void CoreBridge::playMemo(const QString &clip, const QString &voices)
{
	records_.memos().play(clip, voices);
}

void CoreBridge::stopMemo()
{
	records_.memos().stop();
}

void CoreBridge::deleteMemo(const QString &clip)
{
	records_.memos().remove(clip);
}

// Takes its rows from the same history that history() shows: the call log while it is on, else the
// local one. The answer therefore can change when refreshCallLog brings new rows, which is why
// that emits memoChanged.
QStringList CoreBridge::memoToSave() const
{
	return records_.memos().toSave((callLogEnabled_ ? callLog_ : localHistory_).rows());
}

void CoreBridge::memoDismiss(const QString &number)
{
	records_.memos().dismiss(number);
}

void CoreBridge::deleteHistory(const QString &id)
{
	notBuilt("deleteHistory");
}

// The counterpart of countMissedCall: the member, the stored preference and the signal move
// together, so that the count is the same after a restart. With nothing to clear it returns early,
// which spares a write and a signal.
void CoreBridge::clearMissedCalls()
{
	if (missedCalls_ <= 0)
		return;
	missedCalls_ = 0;
	setPref(QStringLiteral("missed"), 0);
	emit missedCallsChanged();
}
