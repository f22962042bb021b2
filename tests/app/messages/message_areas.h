// The messages area's objects as the bridge builds them, over a fake link
// and a temporary data folder, for the tests of one of them.
#pragma once

#include "contacts.h"
#include "conversations.h"
#include "fake_link.h"
#include "history.h"
#include "textmessages.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

/* A contact of one number, as "contacts.changed" lists it. */
inline QJsonObject contactOfNumber(const QString &id, const QString &name, const QString &number)
{
	return {{"id", id},
		{"name", name},
		{"phones", QJsonArray{QJsonObject{{"id", "p1"}, {"number", number}}}}};
}

struct MessageAreas {
	QTemporaryDir dir;
	FakeLink link;
	Contacts contacts{link, dir.path()};
	History history{link, contacts, dir.path()};
	TextMessages texts{link, contacts};
	Conversations conversations{link, contacts, texts, history};
};
