// The real program's line at a real SIP server (Kamailio), and a word to
// a sipp caller in a call with it.
#pragma once

#include "kamailio.h"
#include "program_run.h"
#include "sipp.h"

#include <QString>

#include <optional>
#include <string>

/* The manual line of user in the program's settings file, as the setup
 * screen stores it: sip:<user>@127.0.0.1 registered at the SIP server
 * behind proxy, with that display name when one is given. */
void writeManualLine(const ProgramHome &home, const KamailioUser &user, const std::string &proxy,
		     const QString &displayName = QString());

/* Starts program on home with the manual line of user at proxy (as
 * writeManualLine() stores it, named "Alice"), the sound through files
 * and the words in English: whether the line registered within
 * timeoutMs. */
bool startedWithLine(ProgramHome &home, std::optional<Program> &program, const KamailioUser &user,
		     const std::string &proxy, int timeoutMs);

/* Gives a sipp caller of call_uac_proxy_talk.xml that calls as caller its
 * word to hang up: an INFO in its call, sent straight to its port. */
bool tellToHangUp(const Sipp &sipp, const std::string &caller, const std::string &callId);
