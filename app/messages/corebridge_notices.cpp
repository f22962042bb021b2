// The service's notices.
#include "corebridge.h"

// A plain string is taken as it is; a map gives the text for language_, else "en", else an empty
// one.
QString CoreBridge::noticeText(const QVariant &text) const
{
	if (text.typeId() != QMetaType::QVariantMap)
		return text.toString();
	const QVariantMap byLanguage = text.toMap();
	const QString own = byLanguage.value(language_).toString();
	return own.isEmpty() ? byLanguage.value(QStringLiteral("en")).toString() : own;
}
