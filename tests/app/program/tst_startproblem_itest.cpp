// The real program on an X server of its own, pinned to a network
// address that this computer doesn't have: the core can't start, the
// program stays and tries again, and the window says that the phone
// can't start, why, and that it tries again, read back from pictures of
// the window, in English and in French.
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"

#include <QtTest>

namespace {

constexpr int startMs = 60000;

} // namespace

class TestStartProblemFlow : public QObject
{
	Q_OBJECT

private slots:
	void aCoreThatCantStartIsToldInTheWindow_data();
	void aCoreThatCantStartIsToldInTheWindow();
};

void TestStartProblemFlow::aCoreThatCantStartIsToldInTheWindow_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QStringList>("words");
	QTest::newRow("English") << "en_CA" << QStringList{"can't start", "network address", "tries again"};
	QTest::newRow("French") << "fr_CA"
				<< QStringList{QString::fromUtf8("démarrer"), QString::fromUtf8("adresse réseau"),
					       QStringLiteral("essaie")};
}

void TestStartProblemFlow::aCoreThatCantStartIsToldInTheWindow()
{
	QFETCH(QString, language);
	QFETCH(QStringList, words);
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	home.setVariable("LANG", language + ".UTF-8");
	/* An address of the documentation range: on no interface here. */
	home.setVariable("SVILO_NET_INTERFACE", "192.0.2.1");
	home.setVariable("SVILO_SIP_LISTEN", "192.0.2.1:0");

	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("core start failed") >= 1, startMs);
	const QString shown = readMainWindowUntil(home, words);
	QVERIFY2(showsWords(shown, words), qPrintable(shown));
	/* Tried again, still there. */
	QTRY_VERIFY_WITH_TIMEOUT(home.count("core start failed") >= 2, startMs);
	QCOMPARE(program.process().state(), QProcess::Running);
	QCOMPARE(home.count("\"ev\":\"core.ready\""), 0);
}

QTEST_MAIN(TestStartProblemFlow)
#include "tst_startproblem_itest.moc"
