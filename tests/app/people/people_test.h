// The fixture of the bridge's people tests with the scripted core: a
// started bridge for every test function, the words that speak for the
// core (contacts, directory, call log) and those that read the commands
// that reached it.
#pragma once

#include "corebridge.h"
#include "scripted_test.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>

/* A contact record of the personal book with one phone per number, the
 * first one primary; extra adds or replaces fields. */
QJsonObject contactRecord(const QString &id, const QString &name,
			  const QStringList &numbers, const QJsonObject &extra = {});
/* Delivers "contacts.changed" with these records. */
void setContacts(const QJsonArray &records);
/* Delivers "directory.changed" with these {"name", "number"} entries. */
void setDirectory(const QJsonArray &entries);
/* The service's call log, switched on, with these rows, newest first. */
void setCallLog(const QJsonArray &rows);
/* The arguments of the last command of that name, without "id" and "cmd";
 * empty when none was sent. */
QJsonObject argsOf(const QString &name);
/* How many commands of that name the bridge sent. */
int countOf(const QString &name);

class PeopleTest : public ScriptedTest
{
	Q_OBJECT

protected slots:
	void init();
	void cleanup();

protected:
	std::unique_ptr<CoreBridge> bridge_;
};
