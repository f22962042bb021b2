// The areas' objects that the bridge owns and its surface forwards to, each
// built on the link, in the order they are built: an area comes after the
// areas it reads, and rows of one event run in that order too (the calls'
// flags before the conference). Only the bridge's own files include this.
#pragma once

#include "activation.h"
#include "agents.h"
#include "audiodevices.h"
#include "audioreports.h"
#include "calls.h"
#include "callselsewhere.h"
#include "composer.h"
#include "conference.h"
#include "contacts.h"
#include "conversations.h"
#include "dialer.h"
#include "donotdisturb.h"
#include "forwarding.h"
#include "history.h"
#include "linekeys.h"
#include "lines.h"
#include "manualaccount.h"
#include "notices.h"
#include "records.h"
#include "ringer.h"
#include "signin.h"
#include "smssearch.h"
#include "suggestions.h"
#include "textmessages.h"
#include "voicemailcounts.h"

struct Areas {
	Areas(CoreLink &link, const QString &dataDir)
		: contacts(link, dataDir), history(link, contacts, dataDir),
		  records(link, contacts, history), voicemail(link),
		  textMessages(link), conversations(link, contacts), smsSearch(link),
		  composer(link), notices(link),
		  lines(link, history), signIn(link), activation(link, signIn, lines, history),
		  manualAccount(link, activation, lines), suggestions(link),
		  dnd(link), ringer(link, dnd, dataDir + QStringLiteral("/ringtone.wav")),
		  calls(link, {contacts, lines, records, history, ringer}), reports(calls),
		  dialer(link, lines, calls), conference(link, *calls.model()),
		  audio(link), agents(link), keys(link),
		  elsewhere(link, *calls.model(), *lines.model()), forwarding(link, lines)
	{
	}

	/* People and the voicemail counters. */
	Contacts contacts;
	History history;
	Records records;
	VoicemailCounts voicemail;
	/* Messages and notices (text messages before the conversations:
	 * their state comes first on "sms.state"). */
	TextMessages textMessages;
	Conversations conversations;
	SmsSearch smsSearch;
	Composer composer;
	Notices notices;
	/* Lines and setting up. */
	Lines lines;
	SignIn signIn;
	Activation activation;
	ManualAccount manualAccount;
	Suggestions suggestions;
	/* Calls and their features. */
	DoNotDisturb dnd;
	Ringer ringer;
	Calls calls;
	AudioReports reports;
	Dialer dialer;
	Conference conference;
	AudioDevices audio;
	Agents agents;
	LineKeys keys;
	CallsElsewhere elsewhere;
	Forwarding forwarding;
};
