// The areas' objects that the bridge owns and its surface forwards to, each
// built on the link, in the order they are declared: an area comes after the
// areas it reads, and rows of one event run in that order too (the calls'
// flags before the conference). Only the bridge's own files include this.
#pragma once

#include "activation.h"
#include "agents.h"
#include "audiodevices.h"
#include "audioreports.h"
#include "audiosetup.h"
#include "calls.h"
#include "callselsewhere.h"
#include "composer.h"
#include "conference.h"
#include "contacts.h"
#include "contactsfilter.h"
#include "conversations.h"
#include "diag.h"
#include "dialer.h"
#include "donotdisturb.h"
#include "forwarding.h"
#include "history.h"
#include "historyshown.h"
#include "linekeys.h"
#include "linkopener.h"
#include "lines.h"
#include "manualaccount.h"
#include "notices.h"
#include "personrecord.h"
#include "records.h"
#include "ringer.h"
#include "shares.h"
#include "signin.h"
#include "smssearch.h"
#include "storenotices.h"
#include "suggestions.h"
#include "textmessages.h"
#include "voicemailcounts.h"
#include "voicemailstore.h"

struct Areas {
	Areas(CoreLink &coreLink, const QString &dir) : link(coreLink), dataDir(dir) {}

	CoreLink &link;
	const QString dataDir;

	/* People and the voicemail counters. */
	Contacts contacts{link, dataDir};
	History history{link, contacts, dataDir};
	Records records{link, contacts, history};
	VoicemailCounts voicemail{link};
	/* Messages and notices (text messages before the conversations:
	 * their state comes first on "sms.state"). */
	TextMessages textMessages{link, contacts};
	Conversations conversations{link, contacts, textMessages, history};
	SmsSearch smsSearch{link, contacts, textMessages, conversations};
	Composer composer{link, conversations};
	Shares shares{link, dataDir};
	Notices notices{link};
	/* Lines and setting up; the browser for the addresses that the
	 * person opens (sign-in, downloads). */
	Lines lines{link, history};
	LinkOpener linkOpener;
	SignIn signIn{link, linkOpener};
	Activation activation{link, signIn, lines, history};
	ManualAccount manualAccount{link, activation, lines};
	Suggestions suggestions{link};
	/* Calls and their features. */
	DoNotDisturb dnd{link};
	Ringer ringer{link, dnd, dataDir + QStringLiteral("/ringtone.wav")};
	Calls calls{link, {contacts, lines, records, history, ringer}};
	AudioReports reports{calls};
	Dialer dialer{link, lines, calls};
	Conference conference{link, *calls.model()};
	AudioDevices audio{link};
	Agents agents{link};
	LineKeys keys{link, calls};
	CallsElsewhere elsewhere{link, *calls.model(), *lines.model()};
	Forwarding forwarding{link, lines};
	VoicemailStore voicemailStore{link, {lines, dialer, activation, voicemail, calls}};
	/* Diagnostics and reports to support. */
	Diagnostics diag{link,
			 {[this] { return activation.mode(); }, [this] { return activation.state(); },
			  [this] { return activation.url(); }, [this] { return activation.deviceId(); },
			  [this] { return notices.language(); }, [this] { return audio.lists(); },
			  *lines.model(), dataDir, QStringLiteral(SVILO_APP_VERSION)},
			 &reports};
	/* Everything known about a number: lines, contacts, calls, texts. */
	PersonRecords persons{contacts, history, textMessages, lines};
	/* The contacts page's search over the contacts. */
	ContactsFilter contactsShown{contacts};
	/* The history page's calls: all, or the missed ones. */
	HistoryShown historyShown{history};
	/* A new area adds its member here, after the areas it reads. */
	AudioAssistant audioSetup{link, audio, calls, dataDir + QStringLiteral("/ringtone.wav")};
	/* The files of the user's data that can't be read or written, the
	 * core's and the interface's own. */
	StoreNotices storeNotices{link, {&history.file()}};
};
