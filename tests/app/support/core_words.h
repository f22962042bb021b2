// The words of the interface's tests that speak for the scripted core (its
// events and replies, as the real core shapes them) and read what reached
// it. Interface thread only.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QSignalSpy;

/* Delivers the event of that name with these fields. */
void deliver(const QString &name, QJsonObject fields = {});

/* A "call.state" event from the number 5551234 on line "a"; extra adds or
 * replaces fields. */
QJsonObject callEvent(const QString &call, const QString &state,
		      const QJsonObject &extra = {});
/* Delivers the callEvent of an incoming call ("dir" "in" unless extra
 * says otherwise). */
void callState(const QString &call, const QString &state, const QJsonObject &extra = {});

/* Delivers an "account.state" event. */
void lineState(const QString &account, const QString &state,
	       const QJsonObject &extra = {});
/* A line that the core reported, with the commands it led to forgotten. */
void addLine(const QString &account = QStringLiteral("a"),
	     const QString &state = QStringLiteral("registered"));
/* The service's set-up came and the core listed these accounts ("id",
 * "aor", "caller_id"...) for it. */
void listAccounts(const QJsonArray &accounts);
/* Delivers a "settings.changed" event whose settings hold these values,
 * each the user's own and not locked. */
void coreSettings(const QJsonObject &values);

/* A contact record of the personal book with one phone per number, the
 * first one primary; extra adds or replaces fields. */
QJsonObject contactRecord(const QString &id, const QString &name,
			  const QStringList &numbers, const QJsonObject &extra = {});
/* Delivers "contacts.changed" with these records. */
void setContacts(const QJsonArray &records);
/* Delivers "contacts.changed" with three contacts: Zoé Roy (c1,
 * 5145550101) of the user's book, Élise Tremblay (c2, 5145550102) of the
 * shared book "Sales team" (b2) and the favourite Yves Star (c3,
 * 5145550103) of the user's book. */
void setSampleBooks();
/* Delivers "directory.changed" with these {"name", "number"} entries. */
void setDirectory(const QJsonArray &entries);
/* The service's call log, switched on, with entries made from these
 * history rows, newest first (and older ones left on the service). */
void setCallLog(const QJsonArray &rows);
/* The core's spam lists, which hold the number alone: on the user's own
 * list ("mine"), on the service's ("confirmed"), or on neither (empty). */
void setSpam(const QString &number, const QString &kind);
/* A clip record of the core's memo index, 8 s long, of an incoming call;
 * extra adds or replaces fields. */
QJsonObject memoClip(const QString &id, const QString &call, const QString &number,
		     double at, const QJsonObject &extra = {});
/* The core's memo index changed and is listed with these clips and
 * {"number", "text"} notes. */
void setMemos(const QJsonArray &clips, const QJsonArray &notes = {});
/* The text messages switched on or off by the service. */
void setTexts(bool enabled);
/* Delivers "dialog.state" of the user's line: the calls up on its other
 * phones, {"state", "remote", "remote_name"} each. */
void lineDialogs(const QString &account, const QJsonArray &calls);

/* The arguments of the last command of that name, without "id" and "cmd";
 * empty when none was sent. */
QJsonObject argsOf(const QString &name);
/* How many commands of that name the bridge sent. */
int countOf(const QString &name);
/* A reply to that command (by its "id"); fails the test when the command
 * was never sent. */
void answerCommand(const QJsonObject &command, const QJsonObject &result);
/* The texts of a spy on CoreBridge::notice. */
QStringList noticesOf(const QSignalSpy &spy);
