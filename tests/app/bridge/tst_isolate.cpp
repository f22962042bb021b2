// Text from the network isolated for the screens: texts that could
// reorder what stands around them are wrapped, others are left as they
// are, and no text can close the wrapper early.
#include "isolate.h"

#include <QTextLayout>
#include <QtTest>

namespace {

const QString fsi = QStringLiteral("\u2068");
const QString pdi = QStringLiteral("\u2069");

} // namespace

class TestIsolate : public QObject
{
	Q_OBJECT

private slots:
	void isolated_data();
	void isolated();
	void shownBesideOtherText();
};

void TestIsolate::isolated_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("shown");

	QTest::newRow("latin name") << "Ann Lee" << "Ann Lee";
	QTest::newRow("number") << "+1 (514) 555-0101" << "+1 (514) 555-0101";
	QTest::newRow("accents and emoji") << "Zoë 🎉" << "Zoë 🎉";
	QTest::newRow("empty") << "" << "";
	QTest::newRow("right-to-left override")
		<< QString("\u202Eexe.live") << fsi + QString("\u202Eexe.live") + pdi;
	QTest::newRow("hebrew name") << QString("שרה כהן") << fsi + QString("שרה כהן") + pdi;
	QTest::newRow("arabic digits") << QString("٠١٢") << fsi + QString("٠١٢") + pdi;
	QTest::newRow("stray isolate end is left out")
		<< QString("a\u2069\u202Eb") << fsi + QString("a\u202Eb") + pdi;
	QTest::newRow("own isolate kept whole")
		<< QString("\u2067x\u2069y") << fsi + QString("\u2067x\u2069y") + pdi;
	QTest::newRow("unclosed isolate")
		<< QString("\u2067abc") << fsi + QString("\u2067abc") + pdi + pdi;
	QTest::newRow("isolate end in a file name")
		<< QString("photo\u2069\u202Egnp.exe") << fsi + QString("photo\u202Egnp.exe") + pdi;
	QTest::newRow("two unclosed isolates")
		<< QString("\u2066a\u2068b") << fsi + QString("\u2066a\u2068b") + pdi + pdi + pdi;
	QTest::newRow("embedding without its end")
		<< QString("\u202Babc") << fsi + QString("\u202Babc") + pdi;
}

/* Whether every isolate the text opens is closed in it, and no end comes
 * before its start: what follows the text stands outside it. */
bool balanced(const QString &text)
{
	int open = 0;
	for (const QChar c : text) {
		const QChar::Direction d = c.direction();
		open += d == QChar::DirRLI || d == QChar::DirLRI || d == QChar::DirFSI ? 1
			: d == QChar::DirPDI ? -1 : 0;
		if (open < 0)
			return false;
	}
	return open == 0;
}

void TestIsolate::isolated()
{
	QFETCH(QString, text);
	QFETCH(QString, shown);
	QCOMPARE(bidi::isolated(text), shown);
	QVERIFY(balanced(bidi::isolated(text)));
}

/* Where the text engine puts the word after the name: after everything
 * else when the name is isolated, moved by the override when it isn't. */
bool lastWordLastOnScreen(const QString &name)
{
	QTextLayout layout("Call from " + name + " now");
	layout.beginLayout();
	QTextLine line = layout.createLine();
	layout.endLayout();
	const int now = layout.text().indexOf("now");
	const qreal nowX = line.cursorToX(now);
	for (int i = 0; i < now - 1; ++i)
		if (line.cursorToX(i) > nowX)
			return false;
	return true;
}

void TestIsolate::shownBesideOtherText()
{
	const QString evil("\u202Eexe.live");
	QVERIFY(!lastWordLastOnScreen(evil));
	QVERIFY(lastWordLastOnScreen(bidi::isolated(evil)));
}

QTEST_MAIN(TestIsolate)
#include "tst_isolate.moc"
