// Call forwarding alone over a fake link (with the lines it names): the
// state of each line as the core reports it, listed in the lines' order,
// and a change: what it asks of the core and the one outcome it tells for
// each change, refused at once or ended by the server.
#include "contacts.h"
#include "fake_link.h"
#include "forwarding.h"
#include "history.h"
#include "lines.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct ForwardingRig {
	explicit ForwardingRig(const QString &dir)
		: contacts(link, dir), history(link, contacts, dir), lines(link, history), forwarding(link, lines)
	{
	}
	bool state(const QString &account, const QString &mode, const QString &to = {})
	{
		return link.speak({{"ev", "forward.state"}, {"account", account}, {"supported", true},
				   {"mode", mode}, {"to", to}});
	}
	bool result(const QString &account, const QString &error = {})
	{
		QJsonObject ev{{"ev", "forward.result"}, {"account", account}, {"ok", error.isEmpty()}};
		if (!error.isEmpty())
			ev.insert("error", error);
		return link.speak(ev);
	}

	FakeLink link;
	Contacts contacts;
	History history;
	Lines lines;
	Forwarding forwarding;
};

} // namespace

class TestForwardingArea : public QObject
{
	Q_OBJECT

private slots:
	void theLinesListTheirStates();
	void aChangeAsksTheCore_data();
	void aChangeAsksTheCore();
	void eachChangeHasItsOutcome();

private:
	QTemporaryDir dir_;
};

void TestForwardingArea::theLinesListTheirStates()
{
	ForwardingRig rig(dir_.path());
	QSignalSpy changed(&rig.forwarding, &Forwarding::changed);
	rig.lines.reload();
	QVERIFY(rig.link.answer("account.list",
				{{"accounts", QJsonArray{QJsonObject{{"id", "l1"}, {"aor", "sip:201@pbx"}},
							 QJsonObject{{"id", "l2"}, {"aor", "sip:202@pbx"},
								     {"display_name", "Sales"}},
							 QJsonObject{{"id", "l3"}, {"aor", "sip:203@pbx"}}}}}));
	/* Told in another order than the lines', one of a line gone, one
	 * naming no line. */
	QVERIFY(rig.state("l2", "external", "5145550100"));
	QVERIFY(rig.state("l1", "off"));
	QVERIFY(rig.state("gone", "internal", "204"));
	QVERIFY(rig.link.speak({{"ev", "forward.state"}, {"mode", "off"}}));
	QVERIFY(changed.count() >= 4);

	const QVariantList list = rig.forwarding.list();
	QCOMPARE(list.size(), 2);
	QCOMPARE(list.at(0).toMap().value("account").toString(), QStringLiteral("l1"));
	QCOMPARE(list.at(1).toMap().value("label").toString(), QStringLiteral("Sales (202)"));
	QCOMPARE(list.at(1).toMap().value("to").toString(), QStringLiteral("5145550100"));
	QVERIFY(!list.at(1).toMap().contains("ev"));

	/* A newer state replaces the line's. */
	QVERIFY(rig.state("l2", "off"));
	QCOMPARE(rig.forwarding.list().at(1).toMap().value("mode").toString(), QStringLiteral("off"));
}

void TestForwardingArea::aChangeAsksTheCore_data()
{
	QTest::addColumn<QString>("account");
	QTest::addColumn<QJsonObject>("args");
	QTest::newRow("a line") << "l2" << QJsonObject{{"account", "l2"}, {"mode", "external"},
						      {"to", "5145550100"}, {"confirm", true}};
	QTest::newRow("the first line") << "" << QJsonObject{{"mode", "external"}, {"to", "5145550100"},
							     {"confirm", true}};
}

void TestForwardingArea::aChangeAsksTheCore()
{
	QFETCH(QString, account);
	QFETCH(QJsonObject, args);
	ForwardingRig rig(dir_.path());
	rig.forwarding.set(account, "external", "5145550100", true);
	QCOMPARE(rig.link.sentNames(), QStringList{"forward.set"});
	QCOMPARE(rig.link.lastArgs("forward.set"), args);
}

/* One outcome per change: refused at once by the core, or ended later by
 * the server; two changes of one line in a row have two. */
void TestForwardingArea::eachChangeHasItsOutcome()
{
	ForwardingRig rig(dir_.path());
	QSignalSpy result(&rig.forwarding, &Forwarding::result);

	rig.forwarding.set("l1", "external", "123", false);
	QVERIFY(rig.link.answer("forward.set", {}, "invalid_number"));
	QCOMPARE(result.count(), 1);
	QCOMPARE(result.takeFirst(), (QVariantList{false, "invalid_number"}));

	/* An outcome of a change nobody asked for here says nothing. */
	QVERIFY(rig.result("l1"));
	QCOMPARE(result.count(), 0);

	rig.forwarding.set("l1", "external", "5145550100", false);
	rig.forwarding.set("l1", "off", QString(), false);
	QVERIFY(rig.link.answer("forward.set", {{"via", "sip"}, {"account", "l1"}}));
	QVERIFY(rig.link.answer("forward.set", {{"via", "sip"}, {"account", "l1"}}));
	QCOMPARE(result.count(), 0);
	QVERIFY(rig.result("l1"));
	QVERIFY(rig.result("l1", "refused"));
	QCOMPARE(result.count(), 2);
	QCOMPARE(result.at(0), (QVariantList{true, ""}));
	QCOMPARE(result.at(1), (QVariantList{false, "refused"}));
	/* Both ended: nothing is left waiting. */
	QVERIFY(rig.result("l1"));
	QCOMPARE(result.count(), 2);
}

QTEST_GUILESS_MAIN(TestForwardingArea)
#include "tst_forwardingarea.moc"
