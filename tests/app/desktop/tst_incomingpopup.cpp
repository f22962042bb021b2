// The popup launcher against real child processes: small scripts that play
// the popup process on the other end of the pipes, so that what the
// launcher writes, how it reads split and joined replies (a line too long
// skipped as it arrives, by either end), and how it gives up on a popup
// that keeps failing are seen as they happen.
#include "incoming_support.h"
#include "incomingpopup.h"
#include "linebuffer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// A shell script takes the place of the popup program. What the launcher sends arrives on the
// script's standard input, and what the script prints is its reply. Scripts that end in cat stay
// alive until the launcher closes their input; the others end at once, which the launcher has to
// judge as a failure or not.
class TestIncomingPopup : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void usable_data();
	void usable();
	void showStartsThePopupOnX11();
	void closeWithoutPopupDoesNothing();
	void repliesSplitAndJoined();
	void linesAreBoundedAsTheyArrive_data();
	void linesAreBoundedAsTheyArrive();
	void aLongReplyIsSkipped();
	void popupThatKeepsFailingIsGivenUp_data();
	void popupThatKeepsFailingIsGivenUp();
	void popupThatIsReadyIsKept();

private:
	/* A script with this body, started as the popup. */
	QString script(const QString &body)
	{
		// The number makes each script a file of its own, so a later script never overwrites one
		// that may still be running. It is passed as a path in the folder that init() made.
		return Incoming::script(dir_->path(), QStringLiteral("popup%1.sh").arg(++scripts_), body);
	}
	QString file(const QString &name) const { return dir_->filePath(name); }
	static void waitForEnd(IncomingPopup &popup);

	std::unique_ptr<QTemporaryDir> dir_;
	int scripts_ = 0;
};

void TestIncomingPopup::init()
{
	// Replacing the pointer deletes the folder of the test before, with its scripts and the files
	// they wrote.
	dir_ = std::make_unique<QTemporaryDir>();
	QVERIFY(dir_->isValid());
}

/* The launcher forgets an ended popup: its process object goes. */
void TestIncomingPopup::waitForEnd(IncomingPopup &popup)
{
	// The wait runs the event loop, which the launcher needs to notice the end. It relies on the
	// process being a child object of the launcher.
	QTRY_VERIFY_WITH_TIMEOUT(popup.findChildren<QProcess *>().isEmpty(), 10000);
}

void TestIncomingPopup::usable_data()
{
	QTest::addColumn<QString>("platform");
	QTest::addColumn<QString>("display");
	QTest::addColumn<bool>("usable");
	// The popup is for Wayland, where the app can't place its own windows, and needs an X server
	// to run on. Either one alone isn't enough.
	QTest::newRow("Wayland with an X server") << "wayland" << ":0" << true;
	QTest::newRow("Wayland alone") << "wayland" << "" << false;
	QTest::newRow("X11") << "xcb" << ":0" << false;
	QTest::newRow("offscreen") << "offscreen" << ":0" << false;
}

void TestIncomingPopup::usable()
{
	QFETCH(QString, platform);
	QFETCH(QString, display);
	QFETCH(bool, usable);
	// Made empty, so the DISPLAY of the machine running the test has no part in the result.
	QProcessEnvironment env;
	if (!display.isEmpty())
		env.insert("DISPLAY", display);
	QCOMPARE(IncomingPopup::usable(platform, env), usable);
}

void TestIncomingPopup::showStartsThePopupOnX11()
{
	// Put into the test's own environment so that the last check can show the launcher takes it
	// out of the child's.
	qputenv("WAYLAND_DISPLAY", "wayland-0");
	// The script writes down its arguments, then its environment, then all of its input. The cat
	// ends only when the launcher closes the pipe.
	const QString popupPath = script(QStringLiteral("echo \"$@\" > '%1'\nenv > '%2'\ncat > '%3'")
						 .arg(file("args"), file("env"), file("in")));
	{
		IncomingPopup popup(popupPath, true);
		popup.show("c1", "Ann Lee", "5145550100", "Montréal, QC",
			   "Ctrl+Alt+A answers", "window_corner", "fr", true);
		popup.close("c1");
		/* Destroying the launcher ends the popup's input. */
	}
	qunsetenv("WAYLAND_DISPLAY");
	// A JSON object keeps its keys sorted, so "call" comes first and "place" last whatever order
	// the launcher used. Each message is one line.
	QTRY_COMPARE_WITH_TIMEOUT(Incoming::contents(file("in")),
				  QByteArray("{\"show\":{\"call\":\"c1\",\"dark\":true,"
					     "\"display\":\"Ann Lee\",\"keys\":\"Ctrl+Alt+A answers\","
					     "\"lang\":\"fr\",\"mode\":\"window_corner\","
					     "\"number\":\"5145550100\",\"place\":\"Montréal, QC\"}}\n"
					     "{\"close\":\"c1\"}\n"),
				  10000);
	QCOMPARE(Incoming::contents(file("args")), QByteArray("--incoming-popup\n"));
	const QList<QByteArray> env = Incoming::contents(file("env")).split('\n');
	// Split into lines, so the variable must have exactly this value; a longer one would not
	// match.
	QVERIFY(env.contains("QT_QPA_PLATFORM=xcb"));
	QVERIFY(!Incoming::contents(file("env")).contains("WAYLAND_DISPLAY"));
}

void TestIncomingPopup::closeWithoutPopupDoesNothing()
{
	// The script would leave a file behind if it ever ran.
	IncomingPopup popup(script(QStringLiteral("touch '%1'").arg(file("started"))), true);
	popup.close("c1");
	QVERIFY(popup.findChildren<QProcess *>().isEmpty());
	QVERIFY(!QFile::exists(file("started")));
}

void TestIncomingPopup::repliesSplitAndJoined()
{
	// In these strings "\\n" is left for printf, while "\n" ends a line of the script. The first
	// answer is cut inside its key with a pause between the halves, then two messages come in one
	// write, then a line that isn't JSON.
	IncomingPopup popup(script(QStringLiteral(
		"printf '{\"ready\":true}\\n{\"answ'\nsleep 0.2\n"
		"printf 'er\":\"c1\"}\\n{\"decline\":\"c2\"}\\n'\n"
		"printf 'not json\\n{\"answer\":\"c3\",\"decline\":\"c3\"}\\n'\n"
		"cat > /dev/null")), true);
	QStringList heard;
	connect(&popup, &IncomingPopup::answered, this, [&](const QString &c) { heard << "answer " + c; });
	connect(&popup, &IncomingPopup::declined, this, [&](const QString &c) { heard << "decline " + c; });
	popup.show("c1", "", "", "", "", "window_center", "en", false);
	// The cut answer is put together, the line that isn't JSON is passed over, and the line with
	// both keys counts as an answer only.
	QTRY_COMPARE_WITH_TIMEOUT(heard, (QStringList{"answer c1", "decline c2", "answer c3"}), 10000);
}

namespace {

/* A line of exactly size bytes, its line feed not counted. */
QByteArray lineOf(qsizetype size, char letter = 'x')
{
	// The frame takes 8 bytes, 6 before the letters and 2 after them. For a size of 16 that leaves
	// 8 letters, and the line feed comes on top. The size must be at least 8.
	return "{\"a\":\"" + QByteArray(size - 8, letter) + "\"}\n";
}

} // namespace

void TestIncomingPopup::linesAreBoundedAsTheyArrive_data()
{
	const qsizetype max = LineBuffer::maxLine;
	// One byte past the bound, the shortest line that has to be skipped.
	const QByteArray longer = lineOf(max + 1);
	QTest::addColumn<QList<QByteArray>>("chunks");
	QTest::addColumn<QList<QJsonObject>>("lines");
	QTest::addColumn<int>("skipped");
	QTest::newRow("at the bound") << QList<QByteArray>{lineOf(max)}
				      << QList<QJsonObject>{{{"a", QString(max - 8, 'x')}}} << 0;
	QTest::newRow("a byte past") << QList<QByteArray>{longer} << QList<QJsonObject>{} << 1;
	QList<QByteArray> pieces;
	// With a bound of 32768, as the warning further down gives it, each line is 32770 bytes with
	// its line feed. Three make 98310 bytes, or 24 full pieces and one of 6. The line ends fall
	// inside pieces, so the count must not depend on where a piece stops.
	for (qsizetype at = 0; at < longer.size() * 3; at += 4096)
		pieces << (longer + longer + longer).mid(at, 4096);
	pieces << "{\"b\":1}\n";
	QTest::newRow("three past in small pieces, then one")
		<< pieces << QList<QJsonObject>{{{"b", 1}}} << 3;
	// The tail {"c" never gets its line feed, so it is neither taken nor counted as skipped.
	QTest::newRow("one past and one in a piece")
		<< QList<QByteArray>{longer + "{\"b\":1}\n{\"c\""}
		<< QList<QJsonObject>{{{"b", 1}}} << 1;
	// The line feed that ends the skipping comes in a piece of its own. The line after it must be
	// read from its first byte again.
	QTest::newRow("the line feed alone")
		<< QList<QByteArray>{longer.chopped(1), "\n", lineOf(16, 'y')}
		<< QList<QJsonObject>{{{"a", QString(8, 'y')}}} << 1;
	// The first piece stops one byte short of the bound; the second holds the last byte and the
	// line feed.
	QTest::newRow("the bound reached across pieces")
		<< QList<QByteArray>{lineOf(max).first(max - 1), lineOf(max).sliced(max - 1)}
		<< QList<QJsonObject>{{{"a", QString(max - 8, 'x')}}} << 0;
}

void TestIncomingPopup::linesAreBoundedAsTheyArrive()
{
	QFETCH(QList<QByteArray>, chunks);
	QFETCH(QList<QJsonObject>, lines);
	QFETCH(int, skipped);
	// One buffer takes all the chunks, since the unfinished line and the skipping have to last
	// from one chunk to the next.
	LineBuffer buffer;
	QList<QJsonObject> taken;
	for (const QByteArray &chunk : chunks)
		taken << buffer.take(chunk);
	QCOMPARE(taken, lines);
	QCOMPARE(buffer.takeSkipped(), skipped);
	// Reading the count also clears it, so a skipped line is reported once.
	QCOMPARE(buffer.takeSkipped(), 0);
}

/* A popup that writes a line of a megabyte before its answer: the line
 * is skipped as it arrives and said, the answer heard. */
void TestIncomingPopup::aLongReplyIsSkipped()
{
	IncomingPopup popup(script(QStringLiteral(
		"printf '{\"ready\":true}\n{\"answer\":\"'\n"
		"head -c 1048576 /dev/zero | tr '\\0' a\n"
		"printf '\"}\n{\"answer\":\"c1\"}\n'\n"
		"cat > /dev/null")), true);
	QStringList heard;
	// Cut to 8 characters so that a megabyte wrongly heard would not fill the failure message.
	connect(&popup, &IncomingPopup::answered, this, [&](const QString &c) { heard << "answer " + c.left(8); });
	// This is a check as well: the test fails if exactly this warning doesn't come.
	QTest::ignoreMessage(QtWarningMsg, "incoming popup: 1 line(s) longer than 32768 bytes from the popup skipped");
	popup.show("c1", "", "", "", "", "window_center", "en", false);
	QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{"answer c1"}, 10000);
}

void TestIncomingPopup::popupThatKeepsFailingIsGivenUp_data()
{
	QTest::addColumn<bool>("starts");
	QTest::newRow("ends without ready") << true;
	QTest::newRow("can't start") << false;
}

void TestIncomingPopup::popupThatKeepsFailingIsGivenUp()
{
	QFETCH(bool, starts);
	// The missing file is never made, so here the process can't even start. Both kinds of failure
	// must count alike.
	const QString program = starts ? script("exit 1") : file("missing");
	IncomingPopup popup(program, true);
	QSignalSpy changed(&popup, &IncomingPopup::availableChanged);
	for (int i = 1; i <= 3; ++i) {
		QVERIFY(popup.available());
		// The warning is announced only for the third round; the first two failures stay within
		// what the launcher puts up with.
		if (i == 3)
			QTest::ignoreMessage(QtWarningMsg, "incoming popup: the X11 helper keeps "
							   "failing, using the app's own window");
		// waitForEnd() saw the last process go, so each show() has to start a new one.
		popup.show(QString("c%1").arg(i), "", "", "", "", "window_center", "en", false);
		waitForEnd(popup);
	}
	QVERIFY(!popup.available());
	QCOMPARE(changed.count(), 1);
}

void TestIncomingPopup::popupThatIsReadyIsKept()
{
	IncomingPopup popup(script("echo '{\"ready\":true}'"), true);
	QSignalSpy changed(&popup, &IncomingPopup::availableChanged);
	// Four rounds, one more than the three that give up a failing popup. The scripts end just as
	// early here, so it is the ready message that keeps the popup in use.
	for (int i = 1; i <= 4; ++i) {
		popup.show(QString("c%1").arg(i), "", "", "", "", "window_center", "en", false);
		waitForEnd(popup);
	}
	QVERIFY(popup.available());
	QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(TestIncomingPopup)
#include "tst_incomingpopup.moc"
