#include "callscreen_test.h"

#include "core_double.h"

#include <QHash>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

QString VerdictWords::verdictText(const QString &verdict) const
{
	static const QHash<QString, QString> words{
		{"excellent", "Excellent"}, {"good", "Good"}, {"fair", "Fair"}, {"poor", "Poor"}};
	return words.value(verdict);
}

void CallScreenTest::init()
{
	ScreenTest::init();
	setContext("Diag", &verdicts_);
	setContext("Voicemail", &voicemail_);
	voicemail_.transfers.clear();
}

void CallScreenTest::settlePlaces(const QJsonObject &places)
{
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCoreApplication::processEvents();
	CoreDouble::answerAll("places.lookup",
			      {{"ok", true},
			       {"data", QJsonObject{{"places", places}, {"pending", 0}}}});
}
