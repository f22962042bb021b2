// The contacts, history and memo actions of the screens that are not
// built yet: each answers plainly (see notBuilt).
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
	return false;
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

QVariantMap CoreBridge::memoClipOfCall(const QString &historyId) const
{
	return {};
}

QVariantMap CoreBridge::memoClipFor(const QString &number) const
{
	return {};
}

QString CoreBridge::memoNoteFor(const QString &number) const
{
	return {};
}

void CoreBridge::setMemoNote(const QString &number, const QString &text)
{
	notBuilt("setMemoNote");
}

void CoreBridge::playMemo(const QString &clip, const QString &voices)
{
	notBuilt("playMemo");
}

void CoreBridge::stopMemo()
{
	notBuilt("stopMemo");
}

void CoreBridge::deleteMemo(const QString &clip)
{
	notBuilt("deleteMemo");
}

QStringList CoreBridge::memoToSave() const
{
	return {};
}

void CoreBridge::memoDismiss(const QString &number)
{
	notBuilt("memoDismiss");
}

void CoreBridge::deleteHistory(const QString &id)
{
	notBuilt("deleteHistory");
}

void CoreBridge::clearMissedCalls()
{
	if (missedCalls_ <= 0)
		return;
	missedCalls_ = 0;
	setPref(QStringLiteral("missed"), 0);
	emit missedCallsChanged();
}
