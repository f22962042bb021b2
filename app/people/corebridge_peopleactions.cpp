// The contacts, history, memo, spam and place actions of the screens that
// are not built yet: each answers plainly (see notBuilt).
#include "corebridge.h"

#include <QRegularExpression>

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

QString CoreBridge::pastedNumber(const QString &text) const
{
	return {};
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

QString CoreBridge::spamOf(const QString &number) const
{
	return {};
}

QString CoreBridge::placeOf(const QString &number)
{
	return {};
}

bool CoreBridge::spamReportable(const QString &number) const
{
	return false;
}

void CoreBridge::markSpam(const QString &number, const QString &note, const QString &clip)
{
	notBuilt("markSpam");
}

void CoreBridge::unmarkSpam(const QString &number)
{
	notBuilt("unmarkSpam");
}

void CoreBridge::deleteHistory(const QString &id)
{
	notBuilt("deleteHistory");
}

QVariantList CoreBridge::searchContacts(const QString &query, int max) const
{
	return {};
}

bool CoreBridge::contactMatches(const QVariantMap &row, const QString &query) const
{
	return false;
}

QString CoreBridge::normalizeNumber(const QString &text) const
{
	return {};
}

void CoreBridge::clearMissedCalls()
{
	if (missedCalls_ <= 0)
		return;
	missedCalls_ = 0;
	setPref(QStringLiteral("missed"), 0);
	emit missedCallsChanged();
}

QString CoreBridge::prettyNumber(const QString &number) const
{
	static const QRegularExpression nanp(QStringLiteral("^1?(\\d{3})(\\d{3})(\\d{4})$"));
	const QRegularExpressionMatch m = nanp.match(number);
	if (!m.hasMatch())
		return number;
	return QStringLiteral("(%1) %2-%3").arg(m.captured(1), m.captured(2),
						 m.captured(3));
}

bool CoreBridge::hasContact(const QString &number) const
{
	return !lookupName(number).isEmpty();
}
