// Installing for a user: "cmake --install" of this build into a fresh
// prefix puts the program (which then runs from there, with the core's
// library beside it), its desktop entry "com.sulvan.ilo" (valid for
// desktop-file-validate), its icon in the hicolor theme and the headsets'
// udev rules where a Linux desktop finds them.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int runMs = 120000;

/* Runs the program with arguments; its exit code, its output in *out. */
int run(const QString &program, const QStringList &args, QString *out,
	const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
	QProcess p;
	p.setProcessEnvironment(env);
	p.setProcessChannelMode(QProcess::MergedChannels);
	p.start(program, args);
	if (!p.waitForFinished(runMs))
		return -1;
	*out = QString::fromLocal8Bit(p.readAll());
	return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TestInstall : public QObject
{
	Q_OBJECT

private slots:
	void installsWhereTheDesktopFindsIt();
};

void TestInstall::installsWhereTheDesktopFindsIt()
{
	QTemporaryDir prefix;
	QString out;
	QCOMPARE(run("cmake", {"--install", SVILO_BUILD_DIR, "--prefix", prefix.path()}, &out), 0);

	/* The program runs from its new place alone; its test build stays
	 * in the build. */
	const QString program = prefix.filePath("bin/sv-ilo");
	QVERIFY(QFileInfo(program).isExecutable());
	QCOMPARE(QDir(prefix.filePath("bin")).entryList(QDir::Files), QStringList{"sv-ilo"});
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.remove("LD_LIBRARY_PATH");
	env.insert("QT_QPA_PLATFORM", "offscreen");
	QCOMPARE(run(program, {"--version"}, &out, env), 0);
	QVERIFY2(out.contains(SVILO_VERSION), qPrintable(out));

	const QString entry = prefix.filePath("share/applications/com.sulvan.ilo.desktop");
	QCOMPARE(run("desktop-file-validate", {entry}, &out), 0);
	QCOMPARE(out.trimmed(), QString());
	QSettings desktop(entry, QSettings::IniFormat);
	desktop.beginGroup("Desktop Entry");
	QCOMPARE(desktop.value("Exec").toString(), QString("sv-ilo %u"));
	QCOMPARE(desktop.value("Icon").toString(), QString("sv-ilo"));
	QVERIFY(QFile::exists(prefix.filePath("share/icons/hicolor/scalable/apps/sv-ilo.svg")));

	const QStringList rules =
		QDir(SVILO_SOURCE_DIR "/app/desktop/headsets").entryList({"*.rules"}, QDir::Files);
	QCOMPARE(QDir(prefix.filePath("lib/udev/rules.d")).entryList({"*.rules"}, QDir::Files), rules);
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
