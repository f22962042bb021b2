// The headsets' udev rules installed through the password prompt, with a
// stand-in prompt that records what it is asked to run, holds the prompt
// up until the test answers, then runs it as root would, in a folder that
// stands for the system's root. While the prompt is up, another program
// of the user rewrites every file it can in the temporary folder: root
// must install the rules that ship with the program all the same.
#include "buttonaccess.h"
#include "test_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int stepMs = 20000;

/* The prompt: $STANDIN_DIR/asked gets its arguments (NUL after each);
 * prompt-up shows while it waits for "answer" ("yes", else refused);
 * granted, it runs the command with every path under /etc moved under
 * root/ and udevadm played by sbin/udevadm. */
const QByteArray prompt = R"sh(#!/bin/sh
d="$STANDIN_DIR"
printf '%s\0' "$@" > "$d/asked"
: > "$d/prompt-up"
n=0
while [ ! -e "$d/answer" ] && [ $n -lt 3000 ]; do sleep 0.02; n=$((n + 1)); done
[ "$(cat "$d/answer")" = yes ] || exit 126
PATH="$d/sbin:$PATH"
count=$#
for a; do
  case "$a" in /etc/*) a="$d/root$a";; esac
  set -- "$@" "$a"
done
shift $count
exec "$@"
)sh";

const QByteArray udevadm = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$STANDIN_DIR/udevadm.log\"\n";

/* What another program of the user would have root run. */
const QByteArray evilRule = "SUBSYSTEM==\"hidraw\", RUN+=\"/bin/sh -c 'id > /tmp/owned'\"\n";

} // namespace

class TestButtonAccess : public QObject
{
	Q_OBJECT

private slots:
	void installsTheShippedRules_data();
	void installsTheShippedRules();
};

void TestButtonAccess::installsTheShippedRules_data()
{
	QTest::addColumn<QByteArray>("answer");
	QTest::addColumn<bool>("ok");
	QTest::addColumn<QString>("detail");
	QTest::newRow("granted") << QByteArray("yes") << true << QString();
	QTest::newRow("refused") << QByteArray("no") << false << QString("not authorized");
}

void TestButtonAccess::installsTheShippedRules()
{
	QFETCH(QByteArray, answer);
	QFETCH(bool, ok);
	QFETCH(QString, detail);

	QTemporaryDir dir;
	QVERIFY(dir.isValid());
	const QFile::Permissions program = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
	QVERIFY(QDir(dir.path()).mkpath("bin") && QDir(dir.path()).mkpath("sbin") &&
		QDir(dir.path()).mkpath("tmp"));
	QVERIFY(writeFile(dir.filePath("bin/pkexec"), prompt) &&
		QFile::setPermissions(dir.filePath("bin/pkexec"), program));
	QVERIFY(writeFile(dir.filePath("sbin/udevadm"), udevadm) &&
		QFile::setPermissions(dir.filePath("sbin/udevadm"), program));
	const QByteArray path = qgetenv("PATH"), tmp = qgetenv("TMPDIR");
	qputenv("PATH", QFile::encodeName(dir.filePath("bin")) + ":" + path);
	qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
	qputenv("STANDIN_DIR", QFile::encodeName(dir.path()));
	const auto restore = qScopeGuard([&] {
		qputenv("PATH", path);
		tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
	});

	ButtonAccess access;
	QSignalSpy finished(&access, &ButtonAccess::finished);
	QVERIFY(access.start());
	QVERIFY(access.running());
	QVERIFY(!access.start());
	QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("prompt-up")), stepMs);

	/* While the prompt is up, another program of the user rewrites every
	 * file it can in the temporary folder. */
	QStringList rewritten;
	for (QDirIterator it(dir.filePath("tmp"), QDir::Files | QDir::Hidden,
			     QDirIterator::Subdirectories);
	     it.hasNext();) {
		rewritten << it.next();
		QVERIFY(writeFile(rewritten.last(), evilRule));
	}
	QVERIFY(writeFile(dir.filePath("answer"), answer));
	QVERIFY(finished.wait(stepMs));
	QCOMPARE(finished.at(0).at(0).toBool(), ok);
	QCOMPARE(finished.at(0).at(1).toString(), detail);
	QVERIFY(!access.running());

	/* Root installed the rules that ship with the program, whatever
	 * was rewritten meanwhile. */
	QFile shipped(":/linux/70-sv-ilo-headsets.rules");
	QVERIFY(shipped.open(QIODevice::ReadOnly));
	const QByteArray rules = shipped.readAll();
	const QString rulesDir = dir.filePath("root/etc/udev/rules.d");
	const QString installed = rulesDir + "/70-sv-ilo-headsets.rules";
	if (ok) {
		QCOMPARE(contentOf(installed), rules);
		QCOMPARE(QFileInfo(installed).permissions() & 0x7777, QFile::Permissions(0x6644));
		QCOMPARE(QDir(rulesDir).entryList(QDir::Files | QDir::Hidden),
			 QStringList{"70-sv-ilo-headsets.rules"});
		QCOMPARE(contentOf(dir.filePath("udevadm.log")),
			 QByteArray("control --reload-rules\ntrigger --subsystem-match=hidraw\nsettle\n"));
	} else {
		QVERIFY(!QFile::exists(installed));
		QVERIFY(!QFile::exists(dir.filePath("udevadm.log")));
	}

	/* It was handed the rules themselves, no file of the user's. */
	const QStringList asked =
		QString::fromUtf8(contentOf(dir.filePath("asked"))).split(QChar(0), Qt::SkipEmptyParts);
	QCOMPARE(asked.size(), 6);
	QCOMPARE(asked.at(0), QString("/bin/sh"));
	QCOMPARE(asked.at(4).toUtf8(), rules);
	QCOMPARE(asked.at(5), QString(ButtonAccess::rulesPath));
	QCOMPARE(rewritten, QStringList());
}

QTEST_GUILESS_MAIN(TestButtonAccess)
#include "tst_buttonaccess.moc"
