// The real program on an X server of its own, started with a CA file
// (SVILO_CA_FILE) that can't be used: one larger than a CA file may be,
// and a FIFO. The core starts at once, with no failed start to retry, the
// interface log says why the file is left out, and the window tells the
// user in its notice, read back from a picture taken while it showed, in
// English and in French.
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"

#include <QFile>
#include <QtTest>

#include <sys/stat.h>

namespace {

constexpr int startMs = 60000;

} // namespace

class TestCaFileFlow : public QObject
{
	Q_OBJECT

private slots:
	void anUnusableCaFileIsToldAndTheCoreStarts_data();
	void anUnusableCaFileIsToldAndTheCoreStarts();
};

void TestCaFileFlow::anUnusableCaFileIsToldAndTheCoreStarts_data()
{
	QTest::addColumn<bool>("fifo");
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("told");
	QTest::addColumn<QStringList>("words");
	QTest::newRow("too large, English")
		<< false << "en_CA"
		<< "The certificate file %1 isn't used (it is larger than 4 MB): only the system's "
		   "certificate authorities are trusted."
		<< QStringList{"certificate", "used", "larger", "authorities", "trusted"};
	QTest::newRow("a FIFO, French")
		<< true << "fr_CA"
		<< QString::fromUtf8("Le fichier de certificats %1 n’est pas utilisé (ce n’est pas un fichier)\u00a0: "
				     "seules les autorités de certification du système sont reconnues.")
		<< QStringList{"fichier", "certificats", "seules", "certification", "reconnues"};
}

void TestCaFileFlow::anUnusableCaFileIsToldAndTheCoreStarts()
{
	QFETCH(bool, fifo);
	QFETCH(QString, language);
	QFETCH(QString, told);
	QFETCH(QStringList, words);
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	home.setVariable("LANG", language + ".UTF-8");
	QTemporaryDir files;
	const QString ca = files.filePath("ca.pem");
	if (fifo) {
		QCOMPARE(mkfifo(QFile::encodeName(ca).constData(), 0600), 0);
	} else {
		QFile big(ca);
		QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(5) << 20));
	}
	home.setVariable("SVILO_CA_FILE", ca);

	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("\"ev\":\"core.ready\"") == 1, startMs);
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("notice-shot").value("text").toString(), told.arg(ca),
				  startMs);
	/* The picture taken while the notice showed whole: on a loaded
	 * machine its seconds may pass before a picture asked for now. */
	const QJsonObject shot = home.lastProbe("notice-shot");
	QVERIFY(shot.value("shown").toBool());
	const QString shown = readWholeShot(QImage(shot.value("file").toString()));
	QVERIFY2(showsWords(shown, words), qPrintable(shown));
	QCOMPARE(home.count("core start failed"), 0);
	QCOMPARE(home.count("warn CA file " + ca + " not used ("), 1);
}

QTEST_MAIN(TestCaFileFlow)
#include "tst_cafile_itest.moc"
