// The settings page's lines, forwarding, account, diagnostics, suggestions
// and about sections over the real bridge on the scripted core, the about
// section with the real updater (its feed on a loopback port where nothing
// answers, or switched off and reading its notes from the local service):
// what each shows for the bridge's state and what its buttons ask; the
// time of the last sync moves on with the clock.
#include "browser_stub.h"
#include "core_double.h"
#include "quick_find.h"
#include "quick_texts.h"
#include "settings_page_test.h"
#include "shifted_wallclock.h"
#include "update_server.h"
#include "updater.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QtQuickTest/quicktest.h>
#include <QtTest>


class TestSettingsSections : public SettingsPageTest
{
	Q_OBJECT

private slots:
	void linesOfEachMode_data();
	void linesOfEachMode();
	void longLineNamesKeepTheirPlaces();
	void syncText();
	void lastSyncMovesOnWithTheClock();
	void reactivationAsksFirst();
	void buttonsStayInTheirCardWhenNarrow();
	void forwardingRows();
	void accountStates();
	void aboutWithTheUpdater();
	void aboutWithoutTheUpdater();

private:
	bool shown(const QString &name) const
	{
		QQuickItem *i = find(name);
		return i && i->isVisible();
	}
};

/* In French, in the column that the after-call panel leaves the page at
 * the smallest window (284 px), the lines' buttons stay inside their
 * card, one under the other where they don't fit side by side. */
void TestSettingsSections::buttonsStayInTheirCardWhenNarrow()
{
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "managed");
	restartCore();
	core_->setLanguageMode(QStringLiteral("fr"));
	QVERIFY(show("Window { width: 760; height: 560; visible: true\n"
		     "  SettingsPage { objectName: 'page'; width: 284; height: parent.height } }"));
	page_ = root_->findChild<QQuickItem *>("page");
	QVERIFY(page_);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *card = find("linesSection");
	QVERIFY(card);
	const QRectF inside = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
	for (const char *name : {"syncButton", "reactivateButton"}) {
		QQuickItem *button = find(name);
		QVERIFY(button && button->isVisible());
		const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
		QVERIFY2(inside.contains(box), qPrintable(QStringLiteral("%1 \"%2\" at %3,%4 %5 wide, card %6 to %7")
								   .arg(name, button->property("text").toString())
								   .arg(box.x()).arg(box.y()).arg(box.width())
								   .arg(inside.left()).arg(inside.right())));
	}
}

void TestSettingsSections::linesOfEachMode_data()
{
	QTest::addColumn<QString>("mode");
	QTest::addColumn<QStringList>("buttons");
	QTest::addColumn<bool>("managed");
	QTest::newRow("managed") << "managed" << QStringList{"syncButton", "reactivateButton"} << true;
	QTest::newRow("manual") << "manual" << QStringList{"changeSetupButton"} << false;
	QTest::newRow("none") << "" << QStringList() << false;
}

void TestSettingsSections::linesOfEachMode()
{
	QFETCH(QString, mode);
	QFETCH(QStringList, buttons);
	QFETCH(bool, managed);
	QVERIFY(showPageIn(mode));
	QStringList shownButtons;
	for (const char *b : {"syncButton", "reactivateButton", "changeSetupButton"})
		if (shown(b))
			shownButtons << b;
	QCOMPARE(shownButtons, buttons);
	QCOMPARE(shown("managedText"), managed);
	QCOMPARE(shown("managedSection"), managed);
	QCOMPARE(shown("suggestionsSection"), managed);
	QVERIFY(shown("diagnosticsSection"));
	QVERIFY(shown("aboutSection"));

	/* One line: no default-line row; a second line brings it. */
	addLine("l1");
	QVERIFY(!shown("defaultLineRow"));
	QVERIFY(!shown("callerIdRow"));
	addLine("l2");
	QVERIFY(shown("defaultLineRow"));
	QCOMPARE(find("defaultLinePick")->property("currentText").toString(),
		 QString("Automatic (first connected line)"));
}

void TestSettingsSections::longLineNamesKeepTheirPlaces()
{
	QVERIFY(showPageIn("manual"));
	const QString longName = QString("a-line-with-a-long-name-").repeated(10);
	addLine(longName);
	addLine("l2");
	QVERIFY(QQuickTest::qWaitForPolish(window_));

	/* A line's text over two lines: its dot stands by the first. */
	QQuickItem *text = nullptr;
	for (QQuickItem *t : shownItems(page_, "lineText"))
		if (t->property("text").toString().contains(longName))
			text = t;
	QVERIFY(text);
	const int lines = text->property("lineCount").toInt();
	QVERIFY2(lines >= 2, qPrintable(QString::number(lines)));
	QQuickItem *dot = shownItem(text->parentItem(), "lineDot");
	QVERIFY(dot);
	const double firstLineMiddle =
		text->mapToScene({0, text->property("contentHeight").toDouble() / lines / 2}).y();
	const double dotMiddle = dot->mapToScene({0, dot->height() / 2}).y();
	QVERIFY2(qAbs(dotMiddle - firstLineMiddle) <= 1.5,
		 qPrintable(QString("dot %1, first line %2").arg(dotMiddle).arg(firstLineMiddle)));

	/* The default-line box shows the long name cut with an ellipsis
	 * inside the box, not running past its arrow. */
	QQuickItem *box = find("defaultLinePick");
	box->setProperty("currentIndex", 1);
	QQuickItem *shown = shownItem(box, "choiceText");
	QVERIFY(shown);
	QCOMPARE(shown->property("text").toString(), longName);
	QVERIFY(shown->property("truncated").toBool());
	QVERIFY(shown->x() + shown->width() <= box->width());
}

void TestSettingsSections::syncText()
{
	QVERIFY(showPageIn("managed"));
	QVERIFY(!shown("syncText"));
	click(find("syncButton"));
	QCOMPARE(countOf("prov.sync"), 1);
	QCOMPARE(textOf("syncText", page_), QString("Syncing…"));
	QVERIFY(!find("syncButton")->isEnabled());
	CoreDouble::answer("prov.sync", {{"ok", false}, {"error", "not_active"}});
	QCOMPARE(textOf("syncText", page_), QString("The sync failed (not_active)."));
	QVERIFY(find("syncButton")->isEnabled());
	QCOMPARE(probe(page_, "settings").value("syncText").toString(),
		 QString("The sync failed (not_active)."));
}

/* A sync at the minute's start reads "just now", then "1 min ago" once
 * the minute has turned while the page shows; a window hidden meanwhile
 * shows the time of when it shows again. */
void TestSettingsSections::lastSyncMovesOnWithTheClock()
{
	const QDateTime minute(QDate::currentDate(), QTime(12, 0));
	ShiftedWallClock clock;
	QVERIFY(showPageIn("managed"));
	clock.set(minute);
	deliver("prov.config");
	const auto drawn = [this] { return shown("syncText") ? textOf("syncText", page_) : QString(); };
	QTRY_COMPARE(drawn(), QString("Last sync: just now"));

	/* Shown again just before the minute turns: the turn comes while it
	 * shows. */
	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(60).addMSecs(-1500)));
	QTRY_COMPARE_WITH_TIMEOUT(drawn(), QString("Last sync: 1 min ago"), 30000);
	QVERIFY(visibleTexts(page_).contains("Last sync: 1 min ago"));

	QVERIFY(clock.setWhileHidden(window_, minute.addSecs(12 * 60 + 5)));
	QTRY_COMPARE(drawn(), QString("Last sync: 12 min ago"));
}

void TestSettingsSections::reactivationAsksFirst()
{
	QVERIFY(showPageIn("managed"));
	click(find("reactivateButton"));
	QObject *dialog = root_->findChild<QObject *>("resetDialog");
	QTRY_VERIFY(dialog->property("opened").toBool());
	click(item("cancel"));
	QTRY_VERIFY(!dialog->property("visible").toBool());
	QCOMPARE(countOf("prov.reset"), 0);
	click(find("reactivateButton"));
	QTRY_VERIFY(dialog->property("opened").toBool());
	click(item("yes"));
	QTRY_COMPARE(countOf("prov.reset"), 1);
}

void TestSettingsSections::forwardingRows()
{
	QVERIFY(showPageIn("manual"));
	QVERIFY(!shown("forwardSection"));
	addLine("l1");
	deliver("forward.state", {{"account", "l1"}, {"mode", "external"}, {"to", "5145551234"}});
	QCOMPARE(textOf("fwText", page_), QString("Also rings at 514-555-1234"));
	QSignalSpy open(page_, SIGNAL(openForward(QString)));
	click(find("fwSetUp"));
	QCOMPARE(open.count(), 1);
	QCOMPARE(open.at(0).at(0).toString(), QString("l1"));

	addLine("l2");
	deliver("forward.state", {{"account", "l2"}, {"mode", "internal"}, {"to", "204"}});
	QStringList texts;
	for (QQuickItem *t : shownItems(find("forwardSection"), "fwText"))
		texts << t->property("text").toString();
	/* With several lines, each line's name, a colon and a blank: in
	 * English no blank before the colon. */
	QCOMPARE(texts, (QStringList{"l1: Also rings at 514-555-1234", "l2: To extension 204"}));
	/* Fewer digits are cut the same way. */
	deliver("forward.state", {{"account", "l1"}, {"mode", "external"}, {"to", "5551234"}});
	QCOMPARE(textOf("fwText", page_), QString("l1: Also rings at 555-123-4"));
	/* French's blank before the colon doesn't break. */
	core_->setLanguageMode("fr");
	QTRY_COMPARE(textOf("fwText", page_), QString("l1\u00a0: Sonne aussi au 555-123-4"));
}

void TestSettingsSections::accountStates()
{
	QVERIFY(showPageIn("manual"));
	QVERIFY(!shown("accountSection"));
	deliver("iam.state", {{"signed_in", false}});
	QVERIFY(shown("accountSection"));
	QCOMPARE(find("accountButton")->property("text").toString(), QString("Sign in"));
	QVERIFY(!shown("smsNumbers"));
	deliver("iam.state", {{"signed_in", true}, {"email", "ana@example.com"}});
	QCOMPARE(textOf("accountText", page_), QString("Signed in as ana@example.com"));
	QCOMPARE(find("accountButton")->property("text").toString(), QString("Sign out"));
	QCOMPARE(textOf("smsNumbers", page_), QString("No number for text messages on this account."));
	QCOMPARE(page_->property("accountButton").value<QQuickItem *>(), find("accountButton"));
	/* The service ended the session: the row says so. */
	deliver("iam.failed", {{"code", "refresh"}});
	deliver("iam.state", {{"signed_in", false}});
	QCOMPARE(textOf("accountText", page_),
		 QString("You were signed out: your Sulvan account session ended. Sign in again to send and "
			 "receive text messages (SMS) from your numbers."));
	QCOMPARE(find("accountButton")->property("text").toString(), QString("Sign in"));
}

void TestSettingsSections::aboutWithTheUpdater()
{
	/* A feed on a loopback port where nothing listens. */
	QTcpServer closed;
	QVERIFY(closed.listen(QHostAddress::LocalHost));
	const quint16 port = closed.serverPort();
	closed.close();
	Updater::Config config;
	config.settingsFile = TestHome::settingsFile();
	config.currentVersion = "0.1.0";
	config.currentCode = 1;
	config.feedUrl = QString("http://127.0.0.1:%1/RELEASE").arg(port);
	config.allowedHosts = {"127.0.0.1"};
	config.allowUnencrypted = true;
	Updater updater(config);
	setContext("Updater", &updater);
	QVERIFY(showPageIn("manual"));
	coreSettings({{"diag.call_recording_hours", 48}});
	QVERIFY(textOf("recorderNote", page_).contains("the last 48 hours"));

	const int minute = updater.nightMinute();
	const QString time = QTime(minute / 60, minute % 60).toString("h:mm AP");
	QCOMPARE(textOf("nightNote", page_),
		 QString("Updates are checked every night around %1, or at the next start if the "
			 "computer was off.").arg(time));
	click(scrolledTo(find("checkUpdates")));
	QTRY_COMPARE_WITH_TIMEOUT(updater.state(), QString("error"), 20000);
	QCOMPARE(textOf("updateState", page_), QString("Can't reach the update server."));
	QVERIFY(find("checkUpdates")->isEnabled());
	QCOMPARE(textOf("version", page_), QString("Sulvan Ilo %1").arg(core_->appVersion()));
}

void TestSettingsSections::aboutWithoutTheUpdater()
{
	UpdateServer server;
	QVERIFY(server.ok());
	QVERIFY(server.write("notes.json", R"({"releases":[{"version":"0.1.93","en":["Later"]},)"
					   R"({"version":"0.1.92","en":["Faster calls"]},)"
					   R"({"version":"0.1.91","en":["Clearer audio"]}]})"));
	Updater::Config config = server.config();
	config.appImagePath.clear();
	config.enabled = false;
	Updater updater(config);
	setContext("Updater", &updater);
	QVERIFY(showPageIn("manual"));
	QVERIFY(!shown("checkUpdates"));
	QVERIFY(!shown("nightNote"));
	QVERIFY(shown("whatsNew"));
	bool autoInstallShown = false;
	for (QQuickItem *row : find("aboutSection")->findChildren<QQuickItem *>())
		if (row->property("key").toString() == "update.auto_install" && row->isVisible())
			autoInstallShown = true;
	QVERIFY(!autoInstallShown);

	/* The updater off still reads the notes beside its feed: "What's
	 * new" shows those up to the running version. */
	BrowserStub noBrowser(3);
	QObject *dialog = root_->findChild<QObject *>("notesDialog");
	click(scrolledTo(find("whatsNew")));
	QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
	QVERIFY(!page_->property("notesWanted").toBool());
	const QJsonObject report = lastProbe("notes-dialog");
	QCOMPARE(report.value("title").toString(), QString("What's new"));
	QCOMPARE(report.value("versions").toVariant().toStringList(), (QStringList{"0.1.92", "0.1.91"}));
	QMetaObject::invokeMethod(dialog, "close");
	QTRY_VERIFY(!dialog->property("visible").toBool());
	QVERIFY(noBrowser.opened().isEmpty());

	/* Notes that can't be fetched: the page says why, and opens nothing
	 * (the wish stays for the next notes); no address to copy, as no
	 * browser was asked. */
	server.service().routes().script("GET", "/updates/svilo-linux/notes.json", {503, "{}"});
	QVERIFY(!shown("notesError"));
	click(scrolledTo(find("whatsNew")));
	QTRY_VERIFY_WITH_TIMEOUT(shown("notesError"), 20000);
	QCOMPARE(textOf("notesError", page_),
		 QString("The release notes can't be shown: the update server can't be reached."));
	QVERIFY(page_->property("notesWanted").toBool());
	QVERIFY(!dialog->property("visible").toBool());
	QVERIFY(noBrowser.opened().isEmpty());
	core_->setLanguageMode("fr");
	QCOMPARE(textOf("notesError", page_),
		 QString("Impossible d’afficher les notes de version\u00a0: le serveur de mises à jour est "
			 "injoignable."));
	core_->setLanguageMode("en");

	/* The privacy policy goes to the browser; with none on this
	 * computer, its address is offered to copy. */
	click(scrolledTo(find("privacyPolicy")));
	QTRY_VERIFY(shown("privacyFallback"));
	const QString privacy = "https://www.sulvan.com/privacy";
	QCOMPARE(textOf("linkField", find("privacyFallback")), privacy);
	QCOMPARE(noBrowser.opened(), QStringList{privacy});
	QCOMPARE(visibleTexts(find("aboutSection")).count(privacy), 1);
	QTRY_VERIFY(noBrowser.allEnded());
}

QTEST_MAIN(TestSettingsSections)
#include "tst_settingssections.moc"
