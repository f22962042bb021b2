// A large address book as the core delivers it ("contacts.changed"): each
// contact with accents in its name, a company, a work and a mobile number.
#pragma once

#include "corebridge.h"
#include "jsonlistmodel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

inline QByteArray addressBookEvent(int count)
{
	QJsonArray records;
	for (int i = 0; i < count; ++i)
		records.append(QJsonObject{
			{"id", QString::number(i)},
			{"name", QStringLiteral("Hélène Person%1 Côté").arg(i)},
			{"company", QStringLiteral("Société %1").arg(i % 50)},
			{"phones", QJsonArray{QJsonObject{{"id", "w"},
							  {"number", QStringLiteral("(514) 555-%1").arg(i, 4, 10, QLatin1Char('0'))}},
					      QJsonObject{{"id", "m"},
							  {"number", QStringLiteral("+1 438 555 %1").arg(i, 4, 10, QLatin1Char('0'))}}}},
			{"primary_phone", "w"}});
	return QJsonDocument(QJsonObject{{"ev", "contacts.changed"}, {"contacts", records}})
		.toJson(QJsonDocument::Compact);
}

/* Hands the bridge an address book of count contacts as the core does,
 * and runs the interface thread until its list holds them (a long event
 * is read on a thread of the bridge's, and comes a moment later); false
 * when it doesn't within 30 s. */
inline bool giveAddressBook(CoreBridge &bridge, int count)
{
	CoreBridge::eventHandler(addressBookEvent(count).constData(), &bridge);
	const QDeadlineTimer deadline(30000);
	while (bridge.contacts()->count() != count && !deadline.hasExpired())
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
	return bridge.contacts()->count() == count;
}
