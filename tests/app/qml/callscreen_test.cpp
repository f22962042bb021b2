/*
 * Place questions get one shared answer, with nothing pending.
 */
#include "callscreen_test.h"

#include "core_double.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

void CallScreenTest::init()
{
	ScreenTest::init();
}

void CallScreenTest::settlePlaces(const QJsonObject &places)
{
	// A failure leaves only this function; the caller runs on, questions unanswered.
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCoreApplication::processEvents();
	CoreDouble::answerAll("places.lookup",
			      {{"ok", true},
			       {"data", QJsonObject{{"places", places}, {"pending", 0}}}});
}
