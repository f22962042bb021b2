// Members of the screens' surface that are computed from other state.
#include "corebridge.h"

QString CoreBridge::codeTilesMode() const
{
	// Any stored value but "images", a missing one included, reads as "letters".
	return prefs_.value("ui/code_tiles").toString() == QLatin1String("images")
		       ? QStringLiteral("images")
		       : QStringLiteral("letters");
}

void CoreBridge::setCodeTilesMode(const QString &mode)
{
	if (mode == codeTilesMode())
		return;
	setPref(QStringLiteral("ui/code_tiles"),
		mode == QLatin1String("images") ? QStringLiteral("images")
						: QStringLiteral("letters"));
	emit codeTilesModeChanged();
}

bool CoreBridge::chatOpenSms() const
{
	// Tests the prefix only; an empty chatOpen_ gives false.
	return chatOpen_.startsWith(QLatin1String("sms"));
}

QString CoreBridge::chatOpenAs() const
{
	// Keeps what follows the last slash: "a/bc" has it at 1, so mid(2) gives "bc". Without a
	// slash, lastIndexOf() returns -1 and mid(0) keeps the whole text.
	return chatOpenFromAddress_.mid(chatOpenFromAddress_.lastIndexOf(QLatin1Char('/')) + 1);
}

QVariantMap CoreBridge::manualAccount() const
{
	return prefs_.value("manual/account").toMap();
}

void CoreBridge::setMessageSearch(const QString &text)
{
	// An unchanged text emits nothing, which keeps a two-way binding from looping.
	if (text == messageSearch_)
		return;
	messageSearch_ = text;
	emit messageSearchChanged();
}

void CoreBridge::setChatFilter(const QString &filter)
{
	if (filter == chatFilter_)
		return;
	chatFilter_ = filter;
	emit chatChanged();
}

void CoreBridge::setSmsShown(const QString &did)
{
	if (did == smsShown_)
		return;
	smsShown_ = did;
	emit smsChanged();
}
