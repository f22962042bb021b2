// The lines alone over a fake link: rows from the core's reports, the
// summary of their registrations, the status text, and lines added and
// taken out (which the screens hear of).
#include "contacts.h"
#include "fake_link.h"
#include "history.h"
#include "lines.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

/* The lines over a fake link, with the history they read. */
struct LinesRig {
	explicit LinesRig(const QString &dir) : contacts(link, dir), history(link, contacts, dir), lines(link, history) {}

	FakeLink link;
	Contacts contacts;
	History history;
	Lines lines;
};

QJsonObject state(const char *account, const char *s, QJsonObject more = {})
{
	more.insert("ev", "account.state");
	more.insert("account", account);
	more.insert("state", s);
	return more;
}

} // namespace

class TestLines : public QObject
{
	Q_OBJECT

private slots:
	void theSummaryFollowsEveryLine_data();
	void theSummaryFollowsEveryLine();
	void theServicesLinesGo();
	void ownNumbers_data();
	void ownNumbers();
	void theDefaultLineFollowsItsKeyOnly();

private:
	QTemporaryDir dir_;
};

void TestLines::theSummaryFollowsEveryLine_data()
{
	QTest::addColumn<QList<QJsonObject>>("reports");
	QTest::addColumn<QString>("registration");
	QTest::addColumn<QString>("backup");
	QTest::addColumn<QString>("status");

	QTest::newRow("none") << QList<QJsonObject>{} << "none" << "none" << "No line set up";
	QTest::newRow("one up") << QList<QJsonObject>{state("prov:201", "registered")}
				<< "registered" << "none" << "Line 201";
	QTest::newRow("one connecting")
		<< QList<QJsonObject>{state("prov:201", "registered"), state("l2", "registering")}
		<< "registering" << "none" << "Line l2 connecting…";
	QTest::newRow("one down wins")
		<< QList<QJsonObject>{state("l1", "failed"), state("l2", "registering")}
		<< "failed" << "none" << "Line l1 not connected, retrying…";
	QTest::newRow("backup up")
		<< QList<QJsonObject>{state("l1", "registered", {{"backup_registered", true}})}
		<< "registered" << "registered" << "Line l1";
	QTest::newRow("backup failed")
		<< QList<QJsonObject>{state("l1", "registered", {{"backup_registered", true}}),
				      state("l2", "registered",
					    {{"backup_registered", false}, {"failed_server", "backup"}})}
		<< "registered" << "failed" << "Line l1, l2";
}

void TestLines::theSummaryFollowsEveryLine()
{
	QFETCH(QList<QJsonObject>, reports);
	QFETCH(QString, registration);
	QFETCH(QString, backup);
	QFETCH(QString, status);

	LinesRig rig(dir_.path());
	Lines &lines = rig.lines;
	QSignalSpy arrived(&lines, &Lines::stateArrived);
	for (const QJsonObject &report : reports)
		QVERIFY(rig.link.speak(report));

	QCOMPARE(lines.registration(), registration);
	QCOMPARE(lines.backupRegistration(), backup);
	QCOMPARE(lines.status(), status);
	QCOMPARE(lines.ok(), registration == QLatin1String("registered"));
	QCOMPARE(arrived.count(), reports.size());
}

void TestLines::theServicesLinesGo()
{
	LinesRig rig(dir_.path());
	FakeLink &link = rig.link;
	Lines &lines = rig.lines;
	lines.reload();
	QVERIFY(link.answer("account.list",
			    {{"accounts", QJsonArray{QJsonObject{{"id", "prov:201"}, {"aor", "sip:201@pbx"},
								 {"display_name", "Front desk"}},
						 QJsonObject{{"id", "manual"}, {"aor", "sip:bob@host"}}}}}));
	QCOMPARE(lines.model()->count(), 2);
	QCOMPARE(lines.name("prov:201"), QStringLiteral("Front desk (201)"));
	QCOMPARE(lines.list().first().toMap().value("line").toInt(), 1);

	QSignalSpy changed(&lines, &Lines::changed);
	lines.dropManaged(true);
	QCOMPARE(lines.model()->count(), 1);
	QCOMPARE(lines.model()->rows().first().value("id").toString(), QStringLiteral("manual"));
	QCOMPARE(link.lastArgs("account.remove").value("account").toString(), QStringLiteral("prov:201"));
	/* The screens that list the lines hear that one went. */
	QCOMPARE(changed.count(), 1);

	/* A line of this computer's own added, then taken out: the list
	 * carries it with its state, and the screens hear of both. */
	lines.put({{"id", "manual2"}, {"state", "registering"}, {"label", "carol"}});
	QCOMPARE(changed.count(), 2);
	const QVariantMap added = lines.list().last().toMap();
	QCOMPARE(added.value("label").toString(), QStringLiteral("carol"));
	QCOMPARE(added.value("state").toString(), QStringLiteral("registering"));
	/* A line without caller IDs lists none, never null. */
	QCOMPARE(added.value("caller_ids").typeId(), QMetaType::QVariantList);
	QVERIFY(added.value("caller_ids").toList().isEmpty());
	QVERIFY(link.speak(state("manual2", "failed", {{"reason", "403 Forbidden"}})));
	QCOMPARE(lines.list().last().toMap().value("reason").toString(), QStringLiteral("403 Forbidden"));
	lines.drop("manual2", true);
	QCOMPARE(changed.count(), 4);
	QCOMPARE(lines.list().size(), 1);
}

void TestLines::ownNumbers_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("own");
	QTest::addColumn<QString>("line");
	QTest::newRow("the extension") << "201" << true << "prov:201";
	QTest::newRow("the main caller ID written otherwise") << "+1 (514) 555-0100" << true << "prov:201";
	QTest::newRow("another caller ID of the line") << "514.555.0177" << true << "prov:201";
	QTest::newRow("the line's address") << "sip:201@pbx;transport=udp" << true << "prov:201";
	QTest::newRow("a colleague") << "202" << false << "";
	QTest::newRow("a user part that is no number") << "bob" << false << "manual";
	QTest::newRow("the same in capitals") << "sip:Bob@host" << false << "manual";
	QTest::newRow("someone else") << "bobby" << false << "";
	QTest::newRow("nothing") << "" << false << "";
}

/* The user's own numbers, which the transfer choices leave out, and the
 * line that a number or address is, which names a call with it. */
void TestLines::ownNumbers()
{
	QFETCH(QString, number);
	QFETCH(bool, own);
	QFETCH(QString, line);
	LinesRig rig(dir_.path());
	rig.lines.reload();
	QVERIFY(rig.link.answer(
		"account.list",
		{{"accounts",
		  QJsonArray{QJsonObject{{"id", "prov:201"}, {"aor", "sip:201@pbx"}, {"caller_id", "+15145550100"},
					 {"caller_ids", QJsonArray{QJsonObject{{"number", "+15145550177"}}}}},
			     QJsonObject{{"id", "manual"}, {"aor", "sip:bob@host"}}}}}));
	QCOMPARE(rig.lines.isOwn(number), own);
	QCOMPARE(rig.lines.ownLine(number), line);
}

void TestLines::theDefaultLineFollowsItsKeyOnly()
{
	LinesRig rig(dir_.path());
	FakeLink &link = rig.link;
	Lines &lines = rig.lines;
	QSignalSpy changed(&lines, &Lines::defaultLineChanged);

	link.putSetting("calls.default_account", "l2");
	QCOMPARE(changed.count(), 1);
	QCOMPARE(lines.defaultLine(), QStringLiteral("l2"));
	link.putSetting("calls.default_account", "l2", true);
	QCOMPARE(changed.count(), 2);
	QVERIFY(lines.defaultLineLocked());

	/* Another key is not the default line's business. */
	link.putSetting("ui.keypad_tones", "soft");
	QCOMPARE(changed.count(), 2);

	/* A refused pick: the chooser shows the stored line again. */
	link.refuseSetting("calls.default_account");
	QCOMPARE(changed.count(), 3);
}

QTEST_GUILESS_MAIN(TestLines)
#include "tst_lines.moc"
