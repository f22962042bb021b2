// The telephone keypad: a tap gives its key, a held 0 gives only the hold,
// other held keys give nothing, and the keys never take the focus.
#include "screen_test.h"

#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

class TestKeypad : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void tapGivesTheKey_data();
	void tapGivesTheKey();
	void holdGivesOnlyZero_data();
	void holdGivesOnlyZero();
	void keysLeaveTheFocus();
	void smallKeysKeepTheSpacing();

private:
	QQuickItem *key(const QString &main) const;
	void press(const QString &main, int holdMs);

	QObject *pad_ = nullptr;
};

// QtTest runs this before every data row, so each row gets its own window with the focus back on
// the field. When a QVERIFY fails here, the test function is skipped, so the tests use pad_
// without a check.
void TestKeypad::init()
{
	ScreenTest::init();
	QVERIFY(show("Window { width: 300; height: 340; visible: true\n"
		     " TextInput { objectName: \"field\"; width: 100; height: 20; focus: true }\n"
		     " Keypad { objectName: \"pad\"; y: 30 } }"));
	pad_ = window_->findChild<QObject *>("pad");
	QVERIFY(pad_);
}

QQuickItem *TestKeypad::key(const QString &main) const
{
	/* The keys come from a repeater: they are the grid's visual children. */
	const QList<QQuickItem *> keys = qobject_cast<QQuickItem *>(pad_)->childItems();
	for (QQuickItem *k : keys)
		if (k->objectName() == "key" + main)
			return k;
	return nullptr;
}

// A failed QVERIFY leaves only this function: the caller goes on to its own checks, with the
// failure already recorded.
void TestKeypad::press(const QString &main, int holdMs)
{
	QQuickItem *k = key(main);
	QVERIFY(k);
	QVERIFY(clickAt(centreOf(k), holdMs));
}

void TestKeypad::tapGivesTheKey_data()
{
	QTest::addColumn<QString>("main");
	for (const char *k : {"1", "5", "0", "*", "#"})
		QTest::newRow(k) << QString(k);
}

void TestKeypad::tapGivesTheKey()
{
	QFETCH(QString, main);
	// Both spies must exist before the press: a spy records only what is emitted after it was
	// made.
	QSignalSpy pressed(pad_, SIGNAL(keyPressed(QString)));
	QSignalSpy held(pad_, SIGNAL(zeroHeld()));
	press(main, 0);
	QCOMPARE(pressed.count(), 1);
	QCOMPARE(pressed.at(0).at(0).toString(), main);
	QCOMPARE(held.count(), 0);
}

void TestKeypad::holdGivesOnlyZero_data()
{
	QTest::addColumn<QString>("main");
	QTest::addColumn<int>("holds");
	QTest::newRow("0") << "0" << 1;
	QTest::newRow("5") << "5" << 0;
}

void TestKeypad::holdGivesOnlyZero()
{
	QFETCH(QString, main);
	QFETCH(int, holds);
	QSignalSpy pressed(pad_, SIGNAL(keyPressed(QString)));
	QSignalSpy held(pad_, SIGNAL(zeroHeld()));
	// Goes 400 ms past the platform's own hold time: where that is 800 ms, the key stays down for
	// 1200 ms.
	press(main, QGuiApplication::styleHints()->mousePressAndHoldInterval() + 400);
	QCOMPARE(held.count(), holds);
	QCOMPARE(pressed.count(), 0);
}

void TestKeypad::keysLeaveTheFocus()
{
	QQuickItem *field = window_->findChild<QQuickItem *>("field");
	// Checked before the press too, or a field that never had the focus would be blamed on the
	// key.
	QVERIFY(field->hasActiveFocus());
	press("7", 0);
	QVERIFY(field->hasActiveFocus());
}

void TestKeypad::smallKeysKeepTheSpacing()
{
	auto *grid = qobject_cast<QQuickItem *>(pad_);
	// Three keys of 64 px and 36 px of gaps make 228; four and 30 px make 286. With keys of 46 px
	// and the same gaps, 138 + 36 = 174 and 184 + 30 = 214.
	QCOMPARE(grid->implicitWidth(), 228.0);
	QCOMPARE(grid->implicitHeight(), 286.0);
	pad_->setProperty("keySize", 46);
	QTRY_COMPARE(grid->implicitWidth(), 174.0);
	QCOMPARE(grid->implicitHeight(), 214.0);
}

QTEST_MAIN(TestKeypad)
#include "tst_keypad.moc"
