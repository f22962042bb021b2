// The areas' objects that the bridge owns and its surface forwards to, each
// built on the link, in the order they are built: an area comes after the
// areas it reads. Only the bridge's own files include this.
#pragma once

#include "contacts.h"
#include "donotdisturb.h"
#include "history.h"
#include "records.h"
#include "voicemailcounts.h"

struct Areas {
	Areas(CoreLink &link, const QString &dataDir)
		: contacts(link, dataDir), history(link, contacts, dataDir),
		  records(link, contacts, history), voicemail(link), dnd(link)
	{
	}

	Contacts contacts;
	History history;
	Records records;
	VoicemailCounts voicemail;
	DoNotDisturb dnd;
};
