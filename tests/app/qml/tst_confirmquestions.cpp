// The questions before what can't be undone, in light and dark: the
// button that goes ahead (clear the history, delete a contact) is drawn
// in the danger colour, the one that keeps things is not.
#include "core_double.h"
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestConfirmQuestions : public ScreenTest
{
	Q_OBJECT

private slots:
	void goingAheadIsDrawnAsDanger_data();
	void goingAheadIsDrawnAsDanger();
};

void TestConfirmQuestions::goingAheadIsDrawnAsDanger_data()
{
	QTest::addColumn<QString>("type");
	QTest::addColumn<QString>("ahead");
	QTest::addColumn<QString>("keep");
	QTest::addColumn<QString>("mode");
	for (const QString mode : {"light", "dark"}) {
		QTest::addRow("Clear the history?, %s", qPrintable(mode))
			<< "ClearHistoryDialog" << "confirmClearOk" << "cancelClear" << mode;
		QTest::addRow("Delete this contact?, %s", qPrintable(mode))
			<< "ContactDeleteQuestion" << "confirmDeleteContactOk" << "cancelDeleteContact" << mode;
	}
}

void TestConfirmQuestions::goingAheadIsDrawnAsDanger()
{
	QFETCH(QString, type);
	QFETCH(QString, ahead);
	QFETCH(QString, keep);
	QFETCH(QString, mode);
	QVERIFY(show(QString("Window { width: 760; height: 560; visible: true\n %1 { objectName: \"question\" } }")
			     .arg(type)
			     .toUtf8()));
	QObject *question = root_->findChild<QObject *>("question");
	QVERIFY(question);
	QVERIFY(QMetaObject::invokeMethod(question, "open"));
	QTRY_VERIFY(question->property("opened").toBool());
	const QImage shot = shotInMode(mode);
	QVERIFY(!shot.isNull());
	const QColor danger = themeColor("dangerFill");
	/* A pixel of each button's ground, inside its edge, beside its text. */
	const auto ground = [&](const QString &name) {
		QQuickItem *button = item(name);
		const QPointF at = button->mapToScene(QPointF(4, button->height() / 2));
		return shot.pixelColor(at.toPoint() * shot.devicePixelRatio());
	};
	QCOMPARE(ground(ahead).rgb(), danger.rgb());
	QVERIFY(ground(keep).rgb() != danger.rgb());
}

QTEST_MAIN(TestConfirmQuestions)
#include "tst_confirmquestions.moc"
