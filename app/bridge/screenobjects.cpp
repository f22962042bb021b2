#include "screenobjects.h"

#include "areas.h"

std::vector<ScreenObject> screenObjects(Areas &areas)
{
	return {
		/* One row per object: {"Name", &areas.member}. */
		{"Shares", &areas.shares},
		{"Voicemail", &areas.voicemailStore},
		{"Diag", &areas.diag},
		{"AudioSetup", &areas.audioSetup},
		{"ContactsShown", &areas.contactsShown},
		{"HistoryShown", &areas.historyShown},
		{"NoticeRows", areas.notices.rows()},
	};
}
