// The features dialog and the call-elsewhere banner: the rows and the
// banner that the bridge's state gives, what a click asks of Core (the
// star codes "*11", "*67" and "*97", do-not-disturb), and how the main
// window hosts both.
#include "core_double.h"
#include "screen_test.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <algorithm>

namespace {

/* Ann Lee's call, answered on the user's desk phone. */
const QJsonObject deskPhoneCall{{"state", "confirmed"},
				{"remote", "sip:5551234@127.0.0.1"},
				{"remote_name", "Ann Lee"}};

// The names stand in the order the dialog stacks its rows. shownRows() uses them just as names to
// look up, but rowsFollowTheBridge() compares the list itself, order included, with what is on
// screen.
const QStringList allRows{"takeRow", "forwardRow", "dndRow", "voicemailRow", "hideRow",
			  "straightRow"};

/* The lines l1 and l2, and the call up on another phone of l2. */
void callOnAnotherPhone(const QJsonObject &call = deskPhoneCall)
{
	// Both lines are added before the call is reported, since a call on a line the bridge does not
	// know brings up no banner (the "l9" case of bannerShows_data()). The call sits on the second
	// line, so a test can tell the call's own line from the first one.
	addLine("l1");
	addLine("l2");
	lineDialogs("l2", {call});
}

/* The caller-ID question that dialling that code on that line asks
 * first. */
QJsonObject dialling(const QString &code, const QString &account = QString())
{
	// Without an account the key is left out, not sent empty. The tests compare whole objects, so
	// an empty "account" would count as a difference.
	QJsonObject args{{"to", code}};
	if (!account.isEmpty())
		args.insert("account", account);
	return args;
}

} // namespace

// Tests the dialog and the banner first alone in a small window, then inside the main window. A
// slot ending in _data() fills the table for the test of the same name, which runs once per row.
class TestFeatures : public ScreenTest
{
	Q_OBJECT

private slots:
	void rowsFollowTheBridge_data();
	void rowsFollowTheBridge();
	void rowClosesThenActs_data();
	void rowClosesThenActs();
	void takeRowWithoutCallTakesNoClick();
	void rowsFollowWhileOpen();
	void dndTitleWaitsForTheCore();
	void closeButtonCloses();
	void frenchTexts();
	void bannerShows_data();
	void bannerShows();
	void bannerText_data();
	void bannerText();
	void bannerGrowsWithItsText();
	void bannerButtonDialsEveryClick();
	void mainOpensTheDialogFromTheDialer();
	void mainRoutesVoicemailAndForwarding();
	void mainHidesTheBannerDuringSetup();

private:
	QObject *openDialog();
	QStringList shownRows() const;
	// Not owned: it points into the tree under root_. One TestFeatures object runs all the tests,
	// so use it only after openDialog() has succeeded in the current test. The main window tests
	// look up their own dialog.
	QObject *dialog_ = nullptr;
};

// The window is built on the first call; a later call in the same test just opens the same dialog
// again, as dndTitleWaitsForTheCore() does. A popup's "opened" turns true once its enter
// transition is over, so the rows can be clicked when this returns. Null means that the window
// failed to show or the dialog did not open within five seconds.
QObject *TestFeatures::openDialog()
{
	if (!window_) {
		if (!show("Window { width: 700; height: 700\n"
			  " FeaturesDialog { objectName: \"dialog\" } }"))
			return nullptr;
		dialog_ = root_->findChild<QObject *>("dialog");
	}
	QMetaObject::invokeMethod(dialog_, "open");
	if (!QTest::qWaitFor([&] { return dialog_->property("opened").toBool(); }, 5000))
		return nullptr;
	return dialog_;
}

/* The rows shown, from the top. */
QStringList TestFeatures::shownRows() const
{
	QList<QQuickItem *> rows;
	for (const QString &name : allRows)
		if (QQuickItem *row = item(name); row && row->isVisible())
			rows << row;
	// Sorting by position puts the real layout under test: if the dialog placed dndRow above
	// takeRow, the names would come out in that order and differ from the expected list.
	std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
	QStringList names;
	for (QQuickItem *row : rows)
		names << row->objectName();
	return names;
}

void TestFeatures::rowsFollowTheBridge_data()
{
	QTest::addColumn<bool>("elsewhere");
	QTest::addColumn<bool>("forwarding");
	QTest::addColumn<bool>("dnd");
	QTest::addColumn<QStringList>("rows");
	QTest::addColumn<QString>("dndTitle");

	QTest::newRow("nothing up elsewhere, no forwarding")
		<< false << false << false
		<< QStringList{"takeRow", "dndRow", "voicemailRow", "hideRow", "straightRow"}
		<< "Turn Do not disturb on";
	QTest::newRow("a call elsewhere, forwarding, do-not-disturb on")
		<< true << true << true << allRows << "Turn Do not disturb off";
}

void TestFeatures::rowsFollowTheBridge()
{
	QFETCH(bool, elsewhere);
	QFETCH(bool, forwarding);
	QFETCH(bool, dnd);
	QFETCH(QStringList, rows);
	QFETCH(QString, dndTitle);

	if (elsewhere)
		callOnAnotherPhone();
	if (forwarding) {
		/* Forwarding counts for the lines the bridge knows. */
		addLine("l1");
		addLine("l1");
		deliver("forward.state", {{"account", "l1"}, {"mode", "internal"}, {"to", "201"}});
	}
	if (dnd)
		deliver("dnd.state", {{"active", true}, {"mode", "on"}});
	QVERIFY(openDialog());
	QCOMPARE(lastProbe("features").value("take").toBool(), elsewhere);

	QCOMPARE(shownRows(), rows);
	QQuickItem *take = item("takeRow");
	// Without a call the take row stays in place but is disabled, with its title at half opacity.
	// Its explanation keeps full opacity either way.
	QCOMPARE(take->isEnabled(), elsewhere);
	QCOMPARE(take->findChild<QQuickItem *>("title")->opacity(), elsewhere ? 1.0 : 0.5);
	QCOMPARE(take->findChild<QQuickItem *>("explain")->opacity(), 1.0);
	QCOMPARE(item("dndRow")->property("title").toString(), dndTitle);
	/* A hidden row takes no room: the rows below it close up. */
	const QQuickItem *above = item(rows.at(0));
	// In the first data row this is dndRow, which follows the hidden forwardRow. Any room the
	// hidden row kept would push it further down than the 2 pixel gap checked here.
	const QQuickItem *below = item(rows.at(1));
	QCOMPARE(below->y(), above->y() + above->height() + 2);
}

// A row expects either one command with its arguments or one signal of the dialog, and leaves the
// other empty. The dialling rows expect the caller-ID question, not a call. Taking the call names
// l2, where it is up, while the other two codes carry no account.
void TestFeatures::rowClosesThenActs_data()
{
	QTest::addColumn<QString>("row");
	QTest::addColumn<QString>("command"); /* empty: none */
	QTest::addColumn<QJsonObject>("args");
	QTest::addColumn<QString>("signal");

	QTest::newRow("take my call here dials *11 on the call's line")
		<< "takeRow" << "caller_id.suggest" << dialling("*11", "l2") << "";
	QTest::newRow("hide my number dials *67 on the default line")
		<< "hideRow" << "caller_id.suggest" << dialling("*67") << "";
	QTest::newRow("straight to voicemail dials *97 on the default line")
		<< "straightRow" << "caller_id.suggest" << dialling("*97") << "";
	QTest::newRow("do-not-disturb asks for the opposite")
		<< "dndRow" << "settings.set" << QJsonObject{{"key", "dnd.mode"}, {"value", "on"}} << "";
	QTest::newRow("forwarding") << "forwardRow" << "" << QJsonObject() << "forwardRequested()";
	QTest::newRow("voicemail") << "voicemailRow" << "" << QJsonObject() << "voicemailRequested()";
}

void TestFeatures::rowClosesThenActs()
{
	QFETCH(QString, row);
	QFETCH(QString, command);
	QFETCH(QJsonObject, args);
	QFETCH(QString, signal);

	// This state makes each row of the table clickable: the call enables takeRow and the
	// forwarding shows forwardRow. Do-not-disturb is left off, so dndRow must ask for "on".
	callOnAnotherPhone();
	deliver("forward.state", {{"account", "l1"}, {"mode", "external"}, {"to", "5550000"}});
	QVERIFY(openDialog());
	QSignalSpy forward(dialog_, SIGNAL(forwardRequested()));
	QSignalSpy voicemail(dialog_, SIGNAL(voicemailRequested()));
	// Collects the dialog's state at the moment a command arrives, as the text "true" or "false".
	// Looking after the click could not tell whether closing or acting came first.
	QStringList openAtCommand;
	CoreDouble::clearCommands();
	CoreDouble::onCommand([&](const QJsonObject &) {
		openAtCommand << dialog_->property("opened").toString();
	});

	click(item(row));
	QTRY_VERIFY(!dialog_->property("visible").toBool());
	// One command is expected, or none for the rows that raise a signal. openAtCommand must then
	// hold "false" exactly as many times: once or not at all.
	const QStringList sent = command.isEmpty() ? QStringList() : QStringList{command};
	QCOMPARE(CoreDouble::commandNames(), sent);
	QCOMPARE(argsOf(command), args);
	/* The dialog closed first, then acted. */
	QCOMPARE(openAtCommand, QStringList(sent.size(), "false"));
	// Both signals are counted for each row, so a row that raises the wrong one, or one besides
	// its command, fails too.
	QCOMPARE(forward.count(), signal == "forwardRequested()" ? 1 : 0);
	QCOMPARE(voicemail.count(), signal == "voicemailRequested()" ? 1 : 0);
}

void TestFeatures::takeRowWithoutCallTakesNoClick()
{
	addLine("l1");
	QVERIFY(openDialog());
	QQuickItem *take = item("takeRow");
	QVERIFY(take->isVisible() && !take->isEnabled());
	CoreDouble::clearCommands();
	// rowClosesThenActs() shows that an accepted click closes the dialog. Here it must stay open
	// and send nothing, which together mean that the disabled row ignored the click.
	QVERIFY(clickAt(centreOf(take)));
	QVERIFY(dialog_->property("opened").toBool());
	QCOMPARE(CoreDouble::commandNames(), QStringList());
}

void TestFeatures::rowsFollowWhileOpen()
{
	QVERIFY(openDialog());
	QVERIFY(!item("takeRow")->isEnabled());
	QVERIFY(!item("forwardRow")->isVisible());
	callOnAnotherPhone();
	deliver("forward.state", {{"account", "l1"}, {"mode", "internal"}, {"to", "201"}});
	// No wait stands between the event and this check: the rows must follow as soon as the event
	// is delivered, without the dialog being reopened.
	QVERIFY(item("takeRow")->isEnabled());
	QVERIFY(item("forwardRow")->isVisible());
	// An empty list replaces the calls reported for l2, which is how a call elsewhere ends.
	lineDialogs("l2", {});
	QVERIFY(!item("takeRow")->isEnabled());
}

void TestFeatures::dndTitleWaitsForTheCore()
{
	deliver("dnd.state", {{"active", true}, {"mode", "on"}});
	QVERIFY(openDialog());
	CoreDouble::clearCommands();
	click(item("dndRow"));
	QCOMPARE(CoreDouble::commandNames(), QStringList{"settings.set"});
	QCOMPARE(argsOf("settings.set"), (QJsonObject{{"key", "dnd.mode"}, {"value", "off"}}));
	// No dnd.state has answered the click yet, so the reopened dialog must still offer to turn it
	// off. The title follows what the core reports, not what was asked of it; the event delivered
	// below is what changes it.
	QVERIFY(openDialog());
	QCOMPARE(item("dndRow")->property("title").toString(), QString("Turn Do not disturb off"));
	deliver("dnd.state", {{"active", false}, {"mode", "off"}});
	QCOMPARE(item("dndRow")->property("title").toString(), QString("Turn Do not disturb on"));
}

void TestFeatures::closeButtonCloses()
{
	QVERIFY(openDialog());
	QQuickItem *close = item("close");
	QCOMPARE(close->property("text").toString(), QString("Close"));
	CoreDouble::clearCommands();
	click(close);
	QTRY_VERIFY(!dialog_->property("visible").toBool());
	QCOMPARE(CoreDouble::commandNames(), QStringList());
}

void TestFeatures::frenchTexts()
{
	// The language is set before the dialog exists. bannerText() covers the other order, changing
	// it under a window already shown.
	core_->setLanguageMode("fr");
	QVERIFY(openDialog());
	QCOMPARE(dialog_->property("title").toString(), QString("Fonctions du téléphone"));
	QCOMPARE(item("dndRow")->property("title").toString(), QString("Activer Ne pas déranger"));
	QCOMPARE(item("hideRow")->property("explain").toString(),
		 QString("La prochaine personne appelée ne voit pas votre numéro (*67)."));
	QCOMPARE(item("close")->property("text").toString(), QString("Fermer"));
}

void TestFeatures::bannerShows_data()
{
	QTest::addColumn<bool>("shown");
	QTest::addColumn<QString>("account");
	QTest::addColumn<QJsonArray>("calls");
	QTest::addColumn<bool>("visible");

	QTest::newRow("a call elsewhere") << true << "l2" << QJsonArray{deskPhoneCall} << true;
	QTest::newRow("hidden by the host") << false << "l2" << QJsonArray{deskPhoneCall} << false;
	QTest::newRow("nothing to take over") << true << "l2" << QJsonArray{} << false;
	QTest::newRow("a call on no line of this computer")
		<< true << "l9" << QJsonArray{deskPhoneCall} << false;
}

void TestFeatures::bannerShows()
{
	QFETCH(bool, shown);
	QFETCH(QString, account);
	QFETCH(QJsonArray, calls);
	QFETCH(bool, visible);

	QVERIFY(show("Window { width: 800; height: 200\n"
		     " Column { width: parent.width\n"
		     "  CallElsewhereBanner { objectName: \"banner\"; width: parent.width } } }"));
	QQuickItem *banner = item("banner");
	// The host's switch and the bridge's state must both agree: a call elsewhere with "shown"
	// false stays hidden, and so does "shown" true without a call.
	banner->setProperty("shown", shown);
	addLine("l1");
	addLine("l2");
	lineDialogs(account, calls);
	QCOMPARE(banner->isVisible(), visible);
	// Visibility follows the event at once, but the height is read after a polish, when the layout
	// has settled. A hidden banner must report 0, so that it leaves no gap in its host.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(banner->height(), visible ? 56.0 : 0.0);
}

void TestFeatures::bannerText_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QJsonObject>("elsewhere");
	QTest::addColumn<QString>("text");

	QJsonObject numberOnly = deskPhoneCall;
	numberOnly.insert("remote_name", "");
	const QJsonObject noLabel{{"state", "confirmed"}};
	QTest::newRow("name and number") << "en" << deskPhoneCall
					 << "Call on another phone: Ann Lee (5551234)";
	QTest::newRow("number alone") << "en" << numberOnly << "Call on another phone: 5551234";
	QTest::newRow("no label") << "en" << noLabel << "Call on another phone: ";
	QTest::newRow("French keeps the space before the colon")
		<< "fr" << numberOnly << "Appel sur un autre téléphone\u00a0: 5551234";
}

void TestFeatures::bannerText()
{
	QFETCH(QString, language);
	QFETCH(QJsonObject, elsewhere);
	QFETCH(QString, text);

	QVERIFY(show("Window { width: 800; height: 200\n"
		     " CallElsewhereBanner { objectName: \"banner\"; width: parent.width } }"));
	core_->setLanguageMode(language);
	callOnAnotherPhone(elsewhere);
	QCOMPARE(item("label")->property("text").toString(), text);
	const QJsonObject report = nextProbe("call-elsewhere");
	QCOMPARE(report.value("text").toString(), text);
	QCOMPARE(report.value("account").toString(), QString("l2"));
	QCOMPARE(item("take")->property("text").toString(),
		 language == "fr" ? QString("Prendre mon appel ici") : QString("Take my call here"));
}

void TestFeatures::bannerGrowsWithItsText()
{
	QVERIFY(show("Window { width: 320; height: 400\n"
		     " CallElsewhereBanner { objectName: \"banner\"; width: parent.width } }"));
	QJsonObject longName = deskPhoneCall;
	longName.insert("remote_name", "Alexandra Montgomery-Villeneuve of the Accounts Receivable "
				       "Department");
	callOnAnotherPhone(longName);
	QQuickItem *banner = item("banner");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	// At 320 pixels the long name needs more than one line. 56 is the height of a short text, and
	// beyond it the banner is its label plus 16: a label of 60 would give 76.
	QVERIFY2(banner->height() > 56, qPrintable(QString::number(banner->height())));
	QQuickItem *label = item("label");
	QCOMPARE(banner->height(), label->height() + 16);
}

void TestFeatures::bannerButtonDialsEveryClick()
{
	QVERIFY(show("Window { width: 800; height: 200\n"
		     " CallElsewhereBanner { width: parent.width } }"));
	callOnAnotherPhone();
	const QJsonValue take = nextProbe("call-elsewhere").value("take");
	CoreDouble::clearCommands();
	QVERIFY(clickAt(take));
	// The first question is still unanswered and the call is still up, so the banner stays and the
	// same position works again. Each click must send its own question for *11 on l2.
	QVERIFY(clickAt(take));
	QCOMPARE(CoreDouble::commandNames(), QStringList(2, "caller_id.suggest"));
	for (const QJsonObject &c : CoreDouble::commands())
		QCOMPARE(c.value("to").toString() + "@" + c.value("account").toString(), QString("*11@l2"));
	/* Nothing is up elsewhere any more: no reports. */
	lineDialogs("l2", {});
	QVERIFY(nextProbe("call-elsewhere").isEmpty());
}

void TestFeatures::mainOpensTheDialogFromTheDialer()
{
	QVERIFY(showMain());
	/* The dialog is made when it is first asked for, not at start. */
	QVERIFY(!root_->findChild<QObject *>("featuresDialog"));
	QObject *dialer = itemOfType("DialerPage");
	QVERIFY(dialer);
	// A signal can be invoked by name like a method, which emits it as the page itself would. The
	// dialog is looked up right after, so the window must create it while handling the signal.
	QMetaObject::invokeMethod(dialer, "featuresRequested");
	auto *dialog = root_->findChild<QObject *>("featuresDialog");
	QVERIFY(dialog);
	QTRY_VERIFY(dialog->property("opened").toBool());
	QCOMPARE(lastProbe("features").value("take").toBool(), false);
}

void TestFeatures::mainRoutesVoicemailAndForwarding()
{
	QVERIFY(showMain());
	// The forwarding row is shown only while a known line is forwarded, so line and state must be
	// in place before the row is clicked.
	addLine("l1");
	deliver("forward.state", {{"account", "l1"}, {"mode", "internal"}, {"to", "201"}});
	QObject *dialer = itemOfType("DialerPage");
	QMetaObject::invokeMethod(dialer, "featuresRequested");
	auto *dialog = root_->findChild<QObject *>("featuresDialog");
	QVERIFY(dialog);
	QTRY_VERIFY(dialog->property("opened").toBool());
	// Cleared after the dialog has opened, so a voicemail.call found below was sent from the click
	// onwards.
	CoreDouble::clearCommands();
	click(item("voicemailRow"));
	QTRY_VERIFY(!dialog->property("visible").toBool());
	/* No voicemail page here: the mailbox is called. */
	QVERIFY(CoreDouble::commandNames().contains("voicemail.call"));

	// The same dialog object is opened a second time; it is hidden, not destroyed, when a row
	// closes it.
	QMetaObject::invokeMethod(dialog, "open");
	QTRY_VERIFY(dialog->property("opened").toBool());
	click(item("forwardRow"));
	/* Forwarding opens the window's forwarding dialog at the forwarded
	 * line. */
	auto *forward = root_->findChild<QObject *>("forwardDialog");
	// The forwarding dialog must come up filled in from the forward.state delivered above: line
	// l1, mode "internal".
	QTRY_VERIFY(forward->property("opened").toBool());
	QCOMPARE(forward->property("account").toString(), QString("l1"));
	QCOMPARE(forward->property("mode").toString(), QString("internal"));
}

void TestFeatures::mainHidesTheBannerDuringSetup()
{
	QVERIFY(showMain());
	callOnAnotherPhone();
	QQuickItem *banner = item("callElsewhereBanner");
	QVERIFY(banner->isVisible());
	// The banner does not depend on the page shown, so changing the page must leave it visible.
	QVERIFY(root_->setProperty("page", 6));
	QVERIFY(banner->isVisible());

	/* Without a mode the window shows the setup screen instead. */
	core_->leaveSetup();
	// The call on l2 was not ended, so it is the setup screen alone that hides the banner here and
	// takes its height to 0.
	QTRY_VERIFY(root_->property("setupNeeded").toBool());
	QVERIFY(!banner->isVisible());
	QCOMPARE(banner->height(), 0.0);
}

// The class is declared in this source file, so the moc output has to be included after it for its
// slots to be found and linked.
QTEST_MAIN(TestFeatures)
#include "tst_features.moc"
