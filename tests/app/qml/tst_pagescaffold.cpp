// The page frame shared by the people and notices pages: the content does
// not move when the header's controls hide, the control beside the title
// goes under it when the header can't hold all three on one line and comes
// back when it can, and an empty state stands in the middle of the area
// it is given.
#include "screen_test.h"

#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestPageScaffold : public ScreenTest
{
	Q_OBJECT

private slots:
	void contentStaysWhenControlsHide();
	void asideGoesUnderTheTitleWhenNarrow();
	void emptyStateInTheMiddleOfItsArea();

private:
	/* A page 600 px wide with a button beside its title, a 200 px wide
	 * control that may go under it, a list and an empty state over it. */
	bool showPage()
	{
		return show("import QtQuick\nimport QtQuick.Controls.Basic\nimport QtQuick.Layouts\nimport SvIlo\n"
			    "Window { width: 600; height: 400\n"
			    "  PageScaffold { id: page; objectName: 'page'; anchors.fill: parent\n"
			    "    title: 'A page title'\n"
			    "    asideShown: false\n"
			    "    aside: Rectangle { objectName: 'aside'; Layout.preferredWidth: 200;"
			    "      implicitHeight: 30 }\n"
			    "    actions: Button { objectName: 'action'; text: 'Do it' }\n"
			    "    emptyArea: list\n"
			    "    emptyStates: PageEmpty { objectName: 'empty'; line.objectName: 'emptyLine';"
			    "      action.objectName: 'emptyAction'; text: 'Nothing here'; actionText: 'Add' }\n"
			    "    ListView { id: list; objectName: 'list'; Layout.fillWidth: true;"
			    "      Layout.fillHeight: true }\n"
			    "  } }")
			!= nullptr;
	}
	QRectF box(const char *name) const
	{
		QQuickItem *shown = item(QLatin1String(name));
		return shown->mapRectToScene(shown->boundingRect());
	}
};

void TestPageScaffold::contentStaysWhenControlsHide()
{
	QVERIFY(showPage());
	const QRectF before = box("list");
	item("action")->setVisible(false);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(box("list"), before);
	QVERIFY(before.top() > box("pageTitle").bottom());
}

void TestPageScaffold::asideGoesUnderTheTitleWhenNarrow()
{
	QVERIFY(showPage());
	item("page")->setProperty("asideShown", true);
	QTRY_VERIFY(item("aside")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	/* Wide: title, control and button on one line. */
	QCOMPARE(box("aside").center().y(), box("action").center().y());
	QVERIFY(box("aside").left() > box("pageTitle").left());

	/* Narrow: the control under the title, which keeps its whole text,
	 * the button still beside it. */
	window_->setWidth(360);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QTRY_VERIFY(box("aside").top() >= box("pageTitle").bottom());
	QCOMPARE(box("aside").left(), box("pageTitle").left());
	QVERIFY(!item("pageTitle")->property("truncated").toBool());
	QVERIFY(box("action").right() <= window_->width());
	QVERIFY(box("list").top() >= box("aside").bottom());

	window_->setWidth(600);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QTRY_COMPARE(box("aside").center().y(), box("action").center().y());

	/* Hidden, it takes no room under the title either. */
	window_->setWidth(360);
	item("page")->setProperty("asideShown", false);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QTRY_VERIFY(!item("aside")->isVisible());
	QVERIFY(box("list").top() < box("pageTitle").bottom() + 40);
}

void TestPageScaffold::emptyStateInTheMiddleOfItsArea()
{
	QVERIFY(showPage());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(item("emptyLine")->isVisible());
	QCOMPARE(textOf("emptyLine"), QString("Nothing here"));
	QCOMPARE(textOf("emptyAction"), QString("Add"));
	const QPointF middle = box("list").center();
	QVERIFY(qAbs(box("empty").center().x() - middle.x()) <= 1);
	QVERIFY(qAbs(box("empty").center().y() - middle.y()) <= 1);
	QVERIFY(box("emptyAction").top() > box("emptyLine").bottom());
}

QTEST_MAIN(TestPageScaffold)
#include "tst_pagescaffold.moc"
