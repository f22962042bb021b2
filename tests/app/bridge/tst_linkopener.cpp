// Opening an address in the browser, with a stand-in for xdg-open: an
// address that xdg-open hands to a browser is no failure; one that it
// can't, or that no xdg-open and no browser can open, is reported once
// and kept as the address to open by hand, until the next address.
#include "browser_stub.h"
#include "linkopener.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

class TestLinkOpener : public QObject
{
	Q_OBJECT

private slots:
	void opening_data();
	void opening();
	void aNewAddressForgetsTheLastFailure();
};

void TestLinkOpener::opening_data()
{
	QTest::addColumn<int>("exitCode");
	QTest::addColumn<bool>("present");
	QTest::addColumn<bool>("fails");
	QTest::newRow("a browser takes it") << 0 << true << false;
	QTest::newRow("no browser set up") << 3 << true << true;
	QTest::newRow("the browser failed") << 4 << true << true;
	QTest::newRow("no xdg-open, no browser") << 0 << false << true;
}

void TestLinkOpener::opening()
{
	QFETCH(int, exitCode);
	QFETCH(bool, present);
	QFETCH(bool, fails);

	BrowserStub browser(exitCode, present);
	LinkOpener opener;
	QSignalSpy failed(&opener, &LinkOpener::failed);
	const QString url = "https://id.example.com/login?state=a%20b&x=1";
	opener.open(url);
	if (present)
		QTRY_COMPARE(browser.opened(), QStringList{url});
	if (fails) {
		QTRY_COMPARE(failed.size(), 1);
		QCOMPARE(failed.first().first().toString(), url);
		QCOMPARE(opener.unopened(), url);
	} else {
		/* The stand-in's run has ended and been read (the opener lets
		 * it go then): nothing more is coming. */
		QTRY_VERIFY(opener.findChildren<QProcess *>().isEmpty());
		QCOMPARE(failed.size(), 0);
		QVERIFY(opener.unopened().isEmpty());
	}
}

void TestLinkOpener::aNewAddressForgetsTheLastFailure()
{
	LinkOpener opener;
	QSignalSpy changed(&opener, &LinkOpener::unopenedChanged);
	{
		BrowserStub none(3);
		opener.open("https://a.example.com/");
		QTRY_COMPARE(opener.unopened(), QString("https://a.example.com/"));
	}
	BrowserStub browser(0);
	opener.open("https://b.example.com/");
	QVERIFY(opener.unopened().isEmpty());
	QCOMPARE(changed.size(), 2);
	QTRY_COMPARE(browser.opened(), QStringList{"https://b.example.com/"});
	QCOMPARE(opener.unopened(), QString());
}

QTEST_MAIN(TestLinkOpener)
#include "tst_linkopener.moc"
