// The registration texts, the clipboard and the hooks of automated tests
// (the probe lines and the attach list).
#include "corebridge.h"
#include "probewriter.h"
#include "home_test.h"

#include <QtTest>

// Each test function builds its own CoreBridge on the stack, so no state passes from one test or
// row to the next through the bridge.
class TestTextHooks : public HomeTest
{
	Q_OBJECT

private slots:
	void registrationReason_data();
	void registrationReason();
	void endReasonLineDownWinsOverTheCode();
	void clipboardRoundTrip();
	void probeWritesTagAndCompactJson();
};

void TestTextHooks::registrationReason_data()
{
	QTest::addColumn<QString>("reason");
	QTest::addColumn<QString>("text");

	QTest::newRow("403") << "403 Forbidden" << "wrong credentials";
	QTest::newRow("407") << "407 Proxy Authentication Required" << "wrong credentials";
	QTest::newRow("404") << "404 Not Found" << "unknown account";
	QTest::newRow("timed out") << "Connection timed out" << "no answer from the server";
	QTest::newRow("408") << "408 Request Timeout" << "no answer from the server";
	// The capitals show that the reason is matched in any case, while the 500 row below expects
	// the text back as it came: a lowered copy may serve for matching, not for display.
	QTest::newRow("refused in any case") << "Connection REFUSED" << "server unreachable";
	QTest::newRow("503") << "503 Service Unavailable" << "server unreachable";
	QTest::newRow("500 keeps its case") << "500 Server Error" << "error: 500 Server Error";
	QTest::newRow("empty") << "" << "unknown error";
}

void TestTextHooks::registrationReason()
{
	QFETCH(QString, reason);
	QFETCH(QString, text);
	CoreBridge core;
	QCOMPARE(core.registrationReason(reason), text);
}

void TestTextHooks::endReasonLineDownWinsOverTheCode()
{
	CoreBridge core;
	// The expected text speaks of the line and not of code 486, so the reason has to be looked at
	// before the code.
	QCOMPARE(core.endReason(486, "line_down"),
		 QString("Your line isn't connected yet. Try again in a moment."));
	// With no reason the number itself is shown in brackets; a reason such as "Moved" is shown as
	// it is.
	QCOMPARE(core.endReason(699, ""), QString("Network or server problem (699)"));
	QCOMPARE(core.endReason(302, "Moved"), QString("Moved"));
}

void TestTextHooks::clipboardRoundTrip()
{
	CoreBridge core;
	core.copyText("+1 555 0100");
	QCOMPARE(core.clipboardText(), QString("+1 555 0100"));
}

void TestTextHooks::probeWritesTagAndCompactJson()
{
	enableTestHooks();
	CoreBridge core;
	// Checked first, so that hooks left off fail here and not as a missing log line.
	QVERIFY(core.probing());
	core.probe("empty", {});
	core.probe("toast", {{"text", "Hello"}});
	const QStringList log = TestHome::logTexts();
	// contains() compares whole entries, so one extra space in the JSON would fail.
	QVERIFY(log.contains("probe empty {}"));
	QVERIFY(log.contains("probe toast {\"text\":\"Hello\"}"));
}

QTEST_MAIN(TestTextHooks)
#include "tst_texthooks.moc"
