/*
 * Builds the events that call tests feed to the bridge, reads back notices and commands, and sets
 * up the fixture around each test. callEvent only returns its event, for the test to deliver,
 * while lineState and coreSettings deliver theirs at once.
 */
#include "calls_test.h"

#include "core_double.h"

#include <QtTest>

QJsonObject callEvent(const QString &call, const QString &state,
		      const QJsonObject &extra)
{
	QJsonObject ev{{"ev", "call.state"}, {"call", call}, {"state", state},
		       {"peer", "sip:5551234@127.0.0.1"}, {"account", "a"}};
	// insert() replaces a key already there, so extra can override a default such as the peer as
	// well as add fields.
	for (auto it = extra.begin(); it != extra.end(); ++it)
		ev.insert(it.key(), it.value());
	return ev;
}

void lineState(const QString &account, const QString &state,
	       const QJsonObject &extra)
{
	QJsonObject ev{{"ev", "account.state"}, {"account", account}, {"state", state}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		ev.insert(it.key(), it.value());
	CoreDouble::deliver(ev);
}

void coreSettings(const QJsonObject &values)
{
	QJsonObject settings;
	for (auto it = values.begin(); it != values.end(); ++it)
		settings.insert(it.key(), QJsonObject{{"v", it.value()}});
	CoreDouble::deliver(QJsonObject{{"ev", "settings.changed"}, {"settings", settings}});
}

QStringList noticesOf(const QSignalSpy &spy)
{
	QStringList out;
	for (const QList<QVariant> &args : spy)
		out << args.at(0).toString();
	return out;
}

int countOf(const QString &name)
{
	return int(CoreDouble::commandNames().count(name));
}

void CallsTest::init()
{
	ScriptedTest::init();
	bridge_ = std::make_unique<CoreBridge>();
	/* The user's choice: the texts read in English whatever the test
	 * machine's language and the core's settings. */
	bridge_->setLanguageMode(QStringLiteral("en"));
	QVERIFY(bridge_->start());
}

void CallsTest::cleanup()
{
	// The bridge goes before the base class cleans up, the reverse of init().
	bridge_.reset();
	ScriptedTest::cleanup();
}

void CallsTest::addLine(const QString &account, const QString &state)
{
	lineState(account, state);
	// What the bridge sent up to here is dropped, so tests count later commands only.
	CoreDouble::clearCommands();
}
