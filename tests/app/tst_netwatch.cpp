// The network watcher, driven through its test file and clock file: which
// polls report a change, and why.
#include "home_test.h"
#include "netwatch.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Drives NetWatch by hand: init() points it at two files in the test's home, one for the addresses
// and one for the clock offset, step() rewrites them, and poll() is called directly. start() comes
// before the polls, which are compared with the state it found. Results are read from the changed
// signal, whose first argument is the reason. The last test looks at signature() itself.
void writeFile(const QString &path, const QString &text)
{
	QFile f(path);
	QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
	f.write(text.toUtf8());
}

} // namespace

class TestNetWatch : public HomeTest
{
	Q_OBJECT

private slots:
	void init();
	void polls_data();
	void polls();
	void restartForgetsChangesWhileStopped();
	void liveSignatureLeavesOutLoopback();

private:
	/* One poll: the file's new content ("-" removes the file), and
	 * optionally "@" and the clock file's offset in milliseconds. */
	void step(const QString &change);

	QString file_;
	QString clock_;
};

// Runs before every data row too, so each one starts from the same address and a clock offset of
// 0. The base init() goes first because home_ is used right after it.
void TestNetWatch::init()
{
	HomeTest::init();
	file_ = home_->path() + "/net";
	clock_ = home_->path() + "/clock";
	qputenv("SVILO_NETWATCH_FILE", file_.toLocal8Bit());
	qputenv("SVILO_NETWATCH_CLOCK", clock_.toLocal8Bit());
	writeFile(file_, "en0=192.168.1.20\n");
	writeFile(clock_, "0");
}

void TestNetWatch::step(const QString &change)
{
	const QStringList parts = change.split(QLatin1Char('@'));
	if (parts.at(0) == "-")
		QFile::remove(file_);
	else
		writeFile(file_, parts.at(0));
	// Without "@" the clock file keeps its last offset; repeating @60000 is no second jump either.
	if (parts.size() > 1)
		writeFile(clock_, parts.at(1));
}

void TestNetWatch::polls_data()
{
	QTest::addColumn<QStringList>("steps");
	QTest::addColumn<QStringList>("reasons");

	const QString a = "en0=192.168.1.20";
	const QString b = "en0=10.0.0.7";
	const QString c = "en0=10.0.0.7;utun4=10.8.0.2";

	QTest::newRow("no change") << QStringList{a, a} << QStringList{"", ""};
	QTest::newRow("A to B on the second poll that reads B")
		<< QStringList{b, b, b} << QStringList{"", "addresses", ""};
	QTest::newRow("A to B and back to A")
		<< QStringList{b, a, a} << QStringList{"", "", ""};
	// c takes the place of the unconfirmed b and must itself be read twice.
	QTest::newRow("B then C must settle")
		<< QStringList{b, c, c} << QStringList{"", "", "addresses"};
	QTest::newRow("trailing blanks are no change")
		<< QStringList{a + "  \n", a} << QStringList{"", ""};
	QTest::newRow("asleep between polls")
		<< QStringList{a, a + "@60000", a + "@60000"}
		<< QStringList{"", "resume", ""};
	// resume already covers the new addresses, so b read again gives no second report.
	QTest::newRow("waking on other addresses adopts them")
		<< QStringList{a, b + "@60000", b + "@60000"}
		<< QStringList{"", "resume", ""};
	QTest::newRow("first poll after start never resumes")
		<< QStringList{a + "@60000", a + "@60000"} << QStringList{"", ""};
	QTest::newRow("losing every address is reported at once")
		<< QStringList{"-", "-"} << QStringList{"addresses", ""};
}

void TestNetWatch::polls()
{
	QFETCH(QStringList, steps);
	QFETCH(QStringList, reasons);

	NetWatch w;
	QSignalSpy changed(&w, &NetWatch::changed);
	w.start();
	QVERIFY(w.isActive());
	QStringList seen;
	for (const QString &s : steps) {
		step(s);
		const qsizetype before = changed.size();
		w.poll();
		QVERIFY(changed.size() - before <= 1);
		seen << (changed.size() > before ? changed.last().at(0).toString()
						 : QString());
	}
	QCOMPARE(seen, reasons);
	w.stop();
	QVERIFY(!w.isActive());
}

void TestNetWatch::restartForgetsChangesWhileStopped()
{
	NetWatch w;
	QSignalSpy changed(&w, &NetWatch::changed);
	w.start();
	w.stop();
	step("en0=10.0.0.7");
	w.start();
	// Two polls, because a switch to another address is reported on its second reading; one poll
	// would prove nothing.
	w.poll();
	w.poll();
	QCOMPARE(changed.size(), 0);
}

void TestNetWatch::liveSignatureLeavesOutLoopback()
{
	const QString sig = NetWatch::signature();
	QVERIFY2(!sig.contains("=127.") && !sig.contains("=::1"), qPrintable(sig));
	QVERIFY2(!sig.contains("=169.254.") && !sig.contains("=fe80:"),
		 qPrintable(sig));
	QStringList entries = sig.split(';', Qt::SkipEmptyParts);
	// Sorted entries let the same set of addresses give the same text, whatever order the
	// interfaces come in. With no address both lists are empty and equal.
	QStringList sorted = entries;
	sorted.sort();
	QCOMPARE(entries, sorted);
}

QTEST_GUILESS_MAIN(TestNetWatch)
#include "tst_netwatch.moc"
