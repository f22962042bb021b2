// The service's notices alone over a fake link: the list and its unread
// count, a notice's text in the language in use, and what the user is told
// of an answer or a choice about logs.
#include "fake_link.h"
#include "notices.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

// Each test puts a Notices on a FakeLink of its own. answer() plays the reply to a command,
// speak() plays an event; what Notices sent and what the user was told are then read back from the
// link.
class TestNotices : public QObject
{
	Q_OBJECT

private slots:
	void theListComesFromReplyAndEvent();
	void rowsHoldTypedRoles();
	void textsFollowTheLanguage();
	void outcomesAreTold_data();
	void outcomesAreTold();
	void actionsReachTheCore();
	void declineIsSentOnce();
};

void TestNotices::theListComesFromReplyAndEvent()
{
	FakeLink link;
	Notices notices(link);
	// The spy comes before refresh(), so that both changes are counted: the one from the reply and
	// the one from the event.
	QSignalSpy changed(&notices, &Notices::changed);
	notices.refresh();
	QVERIFY(link.answer("notices.list", {{"notices", QJsonArray{QJsonObject{{"id", "n1"}}}}, {"unread", 1}}));
	QCOMPARE(notices.list().size(), 1);
	QCOMPARE(notices.unread(), 1);

	QVERIFY(link.speak({{"ev", "notices.changed"}, {"notices", QJsonArray{}}, {"unread", 0}}));
	QVERIFY(notices.list().isEmpty());
	QCOMPARE(notices.unread(), 0);
	QCOMPARE(changed.count(), 2);
}

/* The list's rows: the members as typed roles, the id and title apart, and
 * unread while Sulvan wrote after the read mark; a notice that changes is
 * changed in place. */
void TestNotices::rowsHoldTypedRoles()
{
	FakeLink link;
	Notices notices(link);
	RowModel *rows = notices.rows();
	// It checks the model's own consistency at each signal the model emits, so it must live
	// through both updates below.
	QAbstractItemModelTester tester(rows);
	const QJsonArray posts{QJsonObject{{"from", "sulvan"}, {"seq", 3}, {"text", "Down"}},
			       QJsonObject{{"from", "me"}, {"seq", 4}, {"text", "Thanks"}}};
	const QJsonObject title{{"en", "Outage"}, {"fr", "Panne"}};
	// Sulvan's last post has seq 3 and the read mark is 2, so this notice starts unread. It isn't
	// const because the mark is moved further down.
	QJsonObject first{{"id", "n1"}, {"kind", "incident"}, {"status", "open"}, {"title", title},
			  {"posts", posts}, {"created_at", 1700000000}, {"read_seq", 2}};
	const QJsonObject second{{"id", "n2"}, {"kind", "info"}, {"title", "Plain"}};
	QVERIFY(link.speak({{"ev", "notices.changed"}, {"notices", QJsonArray{first, second}}, {"unread", 1}}));
	QCOMPARE(rows->count(), 2);
	// Looks a role up by its name, as QML does.
	const auto value = [rows](int row, const char *role) {
		return rows->data(rows->index(row), rows->role(role));
	};
	QCOMPARE(value(0, "noticeId"), QVariant(QStringLiteral("n1")));
	QCOMPARE(value(0, "kind"), QVariant(QStringLiteral("incident")));
	// Numbers in JSON are doubles, so the expected value is written as one.
	QCOMPARE(value(0, "created_at"), QVariant(1700000000.0));
	QCOMPARE(value(0, "title").toMap().value("fr"), QVariant(QStringLiteral("Panne")));
	QCOMPARE(value(0, "posts").toList().size(), 2);
	QCOMPARE(value(0, "unread"), QVariant(true));
	QCOMPARE(value(1, "title"), QVariant(QStringLiteral("Plain")));
	// A member that the notice lacks still has its type: an empty string here, an empty list for
	// the posts. An invalid QVariant would not compare equal.
	QCOMPARE(value(1, "status"), QVariant(QString()));
	QCOMPARE(value(1, "posts"), QVariant(QVariantList()));
	QCOMPARE(value(1, "unread"), QVariant(false));

	// Both spies are made after the first fill, so they count what the second event does and
	// nothing before.
	QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
	QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
	// The mark reaches Sulvan's post 3. The user's own post 4 lies after it and must not make the
	// notice unread.
	first.insert("read_seq", 3);
	QVERIFY(link.speak({{"ev", "notices.changed"}, {"notices", QJsonArray{first, second}}, {"unread", 0}}));
	QCOMPARE(value(0, "unread"), QVariant(false));
	QCOMPARE(resets.count(), 0);
	// The same list comes with one member changed: row 0 is reported, the identical row 1 is not.
	QCOMPARE(changed.count(), 1);
	QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
}

void TestNotices::textsFollowTheLanguage()
{
	FakeLink link;
	Notices notices(link);
	QSignalSpy arrived(&notices, &Notices::arrived);
	const QJsonObject title{{"en", "Maintenance"}, {"fr", "Entretien"}};
	const QJsonObject englishOnly{{"en", "Tonight"}};

	notices.setLanguage("fr");
	// The title exists in French; the text doesn't, and falls back to English.
	QVERIFY(link.speak({{"ev", "notice.new"}, {"title", title}, {"text", englishOnly}}));
	QCOMPARE(arrived.takeFirst(), (QVariantList{"Entretien", "Tonight"}));
	notices.setLanguage("en");
	QCOMPARE(notices.text(title.toVariantMap()), QStringLiteral("Maintenance"));
	QCOMPARE(notices.text(QStringLiteral("plain")), QStringLiteral("plain"));
	// An empty text counts as none: English is in use, but the French one is taken.
	const QVariantMap frenchOnly{{"en", ""}, {"fr", "Panne"}};
	QCOMPARE(notices.text(frenchOnly), QStringLiteral("Panne"));
	QCOMPARE(notices.text(QVariantMap()), QString());
	// A value that is neither a string nor a map of languages gives an empty text.
	QCOMPARE(notices.text(42.0), QString());
}

void TestNotices::outcomesAreTold_data()
{
	QTest::addColumn<QJsonObject>("ev");
	// What the user is told; empty when nothing must be said.
	QTest::addColumn<QString>("told");

	QTest::newRow("answer sent") << QJsonObject{{"ev", "notice.answered"}, {"id", "n1"}, {"ok", true}} << "";
	QTest::newRow("answer to a closed notice")
		<< QJsonObject{{"ev", "notice.answered"}, {"id", "n1"}, {"ok", false}, {"error", "notice_closed"}}
		<< "This message is closed: it takes no more answers";
	QTest::newRow("answer lost")
		<< QJsonObject{{"ev", "notice.answered"}, {"id", "n1"}, {"ok", false}, {"error", "network"}}
		<< "Your answer couldn't be sent to Sulvan. Try again.";
	QTest::newRow("logs sent") << QJsonObject{{"ev", "notice.logs"}, {"ok", true}, {"logs", "sent"}}
				   << "Thank you: the logs were sent to Sulvan.";
	QTest::newRow("logs declined") << QJsonObject{{"ev", "notice.logs"}, {"ok", true}, {"logs", "declined"}} << "";
	// This event has no error code: ok being false is enough for the message.
	QTest::newRow("choice lost") << QJsonObject{{"ev", "notice.logs"}, {"ok", false}}
				     << "Your choice couldn't be sent to Sulvan. Try again.";
}

void TestNotices::outcomesAreTold()
{
	QFETCH(QJsonObject, ev);
	QFETCH(QString, told);

	FakeLink link;
	Notices notices(link);
	QSignalSpy answered(&notices, &Notices::answered);
	QVERIFY(link.speak(ev));
	// Compares the whole list, so an extra message would fail as well as a wrong one.
	QCOMPARE(link.notices(), told.isEmpty() ? QStringList() : QStringList{told});
	// The signal goes with answers, whether sent or lost. An event about logs must not raise it.
	if (ev.value("ev").toString() == QLatin1String("notice.answered"))
		QCOMPARE(answered.takeFirst(), (QVariantList{"n1", ev.value("ok").toBool()}));
	else
		QCOMPARE(answered.count(), 0);
}

void TestNotices::actionsReachTheCore()
{
	FakeLink link;
	Notices notices(link);
	notices.sync();
	notices.read("n1", 5);
	// Only blanks: nothing is sent, which is why a single notice.answer stands in the list below.
	notices.answer("n1", "   ");
	notices.answer("n1", "  Thanks, it works again \n");
	QCOMPARE(link.sentNames(), (QStringList{"notices.sync", "notice.read", "notice.answer"}));
	QCOMPARE(link.lastArgs("notice.read"), (QJsonObject{{"notice", "n1"}, {"seq", 5}}));
	// The blanks and the line break at the ends are cut before sending.
	QCOMPARE(link.lastArgs("notice.answer"), (QJsonObject{{"notice", "n1"}, {"text", "Thanks, it works again"}}));
	QVERIFY(link.notices().isEmpty());
}

void TestNotices::declineIsSentOnce()
{
	FakeLink link;
	Notices notices(link);
	notices.declineLogs("n1");
	// The first refusal has had no reply yet, so this second call sends nothing.
	notices.declineLogs("n1");
	QCOMPARE(link.sentNames().count("notice.logs"), 1);
	QCOMPARE(link.lastArgs("notice.logs"), (QJsonObject{{"notice", "n1"}}));
	/* A refusal the core didn't take may be tried again. */
	QVERIFY(link.answer("notice.logs", {}, "not_connected"));
	notices.declineLogs("n1");
	QCOMPARE(link.sentNames().count("notice.logs"), 2);
	QVERIFY(link.answer("notice.logs"));
	// The core took the command, but the event then says that the choice didn't get through. That
	// opens the way for a third try.
	QVERIFY(link.speak({{"ev", "notice.logs"}, {"id", "n1"}, {"ok", false}}));
	notices.declineLogs("n1");
	QCOMPARE(link.sentNames().count("notice.logs"), 3);
}

// No window is needed here, so the application is made without a GUI and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
