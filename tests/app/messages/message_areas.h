// The messages area's objects as the bridge builds them, over a fake link
// and a temporary data folder, for the tests of one of them.
#pragma once

#include "contacts.h"
#include "conversations.h"
#include "fake_link.h"
#include "history.h"
#include "textmessages.h"

#include <QTemporaryDir>

struct MessageAreas {
	QTemporaryDir dir;
	FakeLink link;
	Contacts contacts{link, dir.path()};
	History history{link, contacts, dir.path()};
	TextMessages texts{link, contacts};
	Conversations conversations{link, contacts, texts, history};
};
