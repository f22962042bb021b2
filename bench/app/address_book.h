// A large address book as the core delivers it ("contacts.changed"): each
// contact with accents in its name, a company, a work and a mobile number.
#pragma once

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
