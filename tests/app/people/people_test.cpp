/*
 * Builds contact records and delivers contacts, directory entries and call log rows to the bridge
 * as events of the scripted core. argsOf and countOf read back the commands the bridge sent. init
 * starts a new bridge for each test once the scripted core is set up, and cleanup drops it before
 * the core's own cleanup.
 */
#include "people_test.h"

#include "core_double.h"

#include <QtTest>

QJsonObject contactRecord(const QString &id, const QString &name,
			  const QStringList &numbers, const QJsonObject &extra)
{
	QJsonArray phones;
	// Ids count from one, so the first number is "p1", the primary phone named below.
	for (const QString &number : numbers)
		phones.append(QJsonObject{{"id", QString("p%1").arg(phones.size() + 1)},
					  {"number", number}});
	QJsonObject record{{"id", id}, {"name", name}, {"phones", phones}, {"primary_phone", "p1"}};
	// Inserted last, so extra can replace the default fields.
	for (auto it = extra.begin(); it != extra.end(); ++it)
		record.insert(it.key(), it.value());
	return record;
}

void setContacts(const QJsonArray &records)
{
	CoreDouble::deliver(QJsonObject{{"ev", "contacts.changed"}, {"contacts", records}});
}

void setDirectory(const QJsonArray &entries)
{
	CoreDouble::deliver(QJsonObject{{"ev", "directory.changed"}, {"name", "Company"},
					{"entries", entries}});
}

void setCallLog(const QJsonArray &rows)
{
	// The event comes first so that the bridge asks for the list answered next.
	CoreDouble::deliver(QJsonObject{{"ev", "calllog.changed"}});
	CoreDouble::answer("calllog.list",
			   {{"ok", true}, {"data", QJsonObject{{"entries", rows}, {"enabled", true}}}});
}

QJsonObject argsOf(const QString &name)
{
	QJsonObject args = CoreDouble::lastCommand(name);
	args.remove("id");
	args.remove("cmd");
	return args;
}

int countOf(const QString &name)
{
	return int(CoreDouble::commandNames().count(name));
}

void PeopleTest::init()
{
	ScriptedTest::init();
	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
}

void PeopleTest::cleanup()
{
	bridge_.reset();
	ScriptedTest::cleanup();
}
