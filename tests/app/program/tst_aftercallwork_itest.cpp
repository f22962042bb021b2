// The after-call panel while the user works beside it, in the real program
// with the demo's services, at the smallest window: the line "alice"
// forwarded (the keypad's code), then a call to Bob Tremblay (busy) opens
// the panel; its own close comes due with the pointer resting on the page.
// A line chosen in the keypad's "Call from", the default line chosen in
// Settings and "Turn off" on the forwarding bar each apply, with their
// choosers' lists open past the panel's close, and no click lands on
// anything else; the panel stays all along, and goes once the pointer
// has left the window. In English and light, in French and dark.
#include "demo_run.h"
#include "program_run.h"
#include "program_screen.h"
#include "shot_text.h"

#include <QJsonArray>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 60000;
/* How long pictures may take to show a list a click opened, on a loaded
 * machine. */
constexpr int listMs = 15000;
const QString title = QStringLiteral("Sulvan Ilo");

/* A reported position [x, y] as a point. */
QPoint pointOf(const QJsonValue &at)
{
	const QJsonArray xy = at.toArray();
	return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
}

QJsonArray atPoint(const QPoint &p)
{
	return QJsonArray{p.x(), p.y()};
}

/* Where a picture of the window shows a word within a part of it (window
 * coordinates), at the same place in two pictures in a row (the window
 * settled): its centre, or (-1, -1) while it doesn't. */
QPoint settledWord(const ProgramHome &home, const QString &word, const QRect &part)
{
	QPoint seen[2] = {{-1, -1}, {-2, -2}};
	for (QPoint &at : seen) {
		const QString file = home.takePicture();
		const QRect found = file.isEmpty() ? QRect() : findShotWord(QImage(file).copy(part), word);
		if (found.isEmpty())
			return {-1, -1};
		at = part.topLeft() + found.center();
	}
	return (seen[0] - seen[1]).manhattanLength() <= 2 ? seen[1] : QPoint(-1, -1);
}

} // namespace

class TestAfterCallWork : public QObject
{
	Q_OBJECT

private slots:
	void panelStaysWhileTheUserWorks_data();
	void panelStaysWhileTheUserWorks();

private:
	/* Opens the chooser at box (a reported position), points at the entry
	 * that shows word in its list (within part of the window) and waits
	 * there past the panel's due close before the click; whether the
	 * click was made. */
	bool chooseInList(const ProgramHome &home, const QJsonValue &box, const QString &word, const QRect &part);
	/* The after-call panel still shows the number: a report of it comes
	 * after this call. */
	static bool panelStillShows(const ProgramHome &home, const QString &number);
};

bool TestAfterCallWork::panelStillShows(const ProgramHome &home, const QString &number)
{
	const int reports = home.count("probe after-call ");
	return QTest::qWaitFor([&] { return home.count("probe after-call ") > reports + 1; }, stepMs) &&
	       home.lastProbe("after-call").value("number").toString() == number;
}

bool TestAfterCallWork::chooseInList(const ProgramHome &home, const QJsonValue &box, const QString &word,
				     const QRect &part)
{
	/* The list open, as pictures show it (a click that came while the
	 * page still settled is made again, once the pictures had time
	 * enough to show a list it opened: a click made again too soon
	 * closes it). */
	QPoint entry(-1, -1);
	const auto listShows = [&] { return (entry = settledWord(home, word, part)).x() >= 0; };
	const QDeadlineTimer deadline(stepMs);
	bool shown = listShows();
	while (!shown) {
		if (deadline.hasExpired() || !clickInWindow(title, box))
			return false;
		shown = QTest::qWaitFor(listShows, listMs);
	}
	if (!pointInWindow(title, atPoint(entry)))
		return false;
	/* The pointer rests on the list's entry while the panel would have
	 * closed: it is still there, and so is the list. */
	if (!panelStillShows(home, "102") || !panelStillShows(home, "102"))
		return false;
	return clickInWindow(title, atPoint(entry));
}

void TestAfterCallWork::panelStaysWhileTheUserWorks_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("scheme");
	/* The other theme's name, and the rail's colour in it. */
	QTest::addColumn<QString>("otherTheme");
	QTest::addColumn<QString>("otherRail");

	QTest::newRow("English, light") << "en" << "light" << "Dark" << "#0b1422";
	QTest::newRow("French, dark") << "fr" << "dark" << "Clair" << "#162d50";
}

void TestAfterCallWork::panelStaysWhileTheUserWorks()
{
	QFETCH(QString, language);
	QFETCH(QString, scheme);
	QFETCH(QString, otherTheme);
	QFETCH(QString, otherRail);

	DemoComputer computer;
	QVERIFY(computer.started(language, scheme));
	ProgramHome &home = computer.home;
	QVERIFY(activateDemo(home, title, startMs));
	QVERIFY(onWindow(title, {"windowsize", "--sync", "%1", "760", "560"}));

	/* Forwarded by the keypad's code, then the panel of a busy call. */
	QVERIFY(home.runCommand("dial **102#200"));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("forward-banner").value("text").toString().contains("200"),
				 stepMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("number").toString() == "**102#200", stepMs);
	QVERIFY(home.runCommand("dial 102"));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("after-call").value("number").toString(), QString("102"), stepMs);

	/* The pointer rests on the keypad page's "Call from" (where the
	 * page tells it once a key typed and taken back has it report) until
	 * the panel's own close is due. */
	const int typed = home.count("probe dialer {");
	QVERIFY(keyInWindow(title, "1") && keyInWindow(title, "BackSpace"));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe dialer {") >= typed + 2 &&
					 home.lastProbe("dialer").value("text").toString().isEmpty(),
				 stepMs);
	const QJsonValue linePick = home.lastProbe("dialer").value("linePick");
	QVERIFY(pointInWindow(title, linePick));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("after-call").value("idleDue").toBool(), stepMs);
	QVERIFY(!home.lastProbe("after-call").value("touched").toBool());

	/* "Call from": Support, taken; nothing else opened by the click, and
	 * the page as wide as before (its chooser at the same x). */
	const QString lineBefore = home.lastProbe("dialer").value("line").toString();
	const int dialogs = home.count("probe forward-dialog ");
	const QPoint box = pointOf(linePick);
	QVERIFY(chooseInList(home, linePick, "Support", QRect(box.x() - 150, box.y() - 160, 300, 320)));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("dialer").value("line").toString() != lineBefore, stepMs);
	QVERIFY(panelStillShows(home, "102"));
	QCOMPARE(home.count("probe forward-dialog "), dialogs);
	QCOMPARE(pointOf(home.lastProbe("dialer").value("linePick")).x(), box.x());

	/* Settings' theme, in the window's first size (the smallest leaves
	 * the settings too narrow beside the panel): the other one, taken
	 * (the rail in its colours). */
	QVERIFY(onWindow(title, {"windowsize", "--sync", "%1", "1040", "680"}));
	QTRY_VERIFY_WITH_TIMEOUT(pointOf(home.lastProbe("sms").value("settingsNav")).y() > 560, stepMs);
	QVERIFY(clickInWindow(title, home.lastProbe("sms").value("settingsNav")));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe settings {") > 0, stepMs);
	QVERIFY(wheelSettingsTo(home, title, {200, 300}, "theme", 100, 260));
	const QJsonValue theme = home.lastProbe("settings").value("theme");
	const QPoint themeBox = pointOf(theme);
	QVERIFY(chooseInList(home, theme, otherTheme, QRect(themeBox.x() - 110, themeBox.y() + 10, 220, 160)));
	QTRY_COMPARE_WITH_TIMEOUT(QImage(home.takePicture()).pixelColor(2, 420).name(), otherRail, stepMs);
	QVERIFY(panelStillShows(home, "102"));
	QCOMPARE(home.count("probe forward-dialog "), dialogs);
	QCOMPARE(pointOf(home.lastProbe("settings").value("theme")).x(), themeBox.x());

	/* "Turn off" on the forwarding bar: the forward goes, the panel
	 * stays. */
	const QString account = home.lastProbe("forward-banner").value("account").toString();
	const QString off = QString(R"("ev":"forward.state","account":"%1","supported":false,"mode":"off")")
				    .arg(account);
	const int offBefore = home.count(off);
	QVERIFY(clickInWindow(title, home.lastProbe("forward-banner").value("off")));
	QTRY_VERIFY_WITH_TIMEOUT(home.count(off) > offBefore, stepMs);
	QVERIFY(panelStillShows(home, "102"));
	QVERIFY(panelStillShows(home, "102"));

	/* The pointer leaves the window: the panel goes from what the
	 * window draws (its title, the name of whom the call was with). */
	QVERIFY(showsWords(readMainWindowUntil(home, {"Tremblay"}), {"Tremblay"}));
	QVERIFY(QProcess::execute("xdotool", {"mousemove", "1200", "780"}) == 0);
	const QString gone = readPicturesUntil([&home] { return home.takePicture(); }, readWholeShot,
					       [&](const QString &text) { return !showsWords(text, {"Tremblay"}); });
	QVERIFY2(!showsWords(gone, {"Tremblay"}), qPrintable(gone));
	QCOMPARE(computer.program->process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestAfterCallWork)
#include "tst_aftercallwork_itest.moc"
