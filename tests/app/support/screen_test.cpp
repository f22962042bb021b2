/*
 * Shows a screen in a window and lets a test look at it and act on it. Before each test a host is
 * opened and a new bridge put in its context, so screens made afterwards find it by name. Items
 * are found by walking the visual tree, while reported positions come from probe lines parsed out
 * of the log. Those positions feed the click helpers, which send QTest events to window_ and
 * refuse when there is none.
 */
#include "screen_test.h"

#include "corebridge.h"
#include "probewriter.h"
#include "test_home.h"

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QRegularExpression>
#include <QSettings>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* The reports under the tag, oldest first. */
QList<QJsonObject> probeReports(const QString &tag)
{
	// The blank after the tag is part of the match: the tag "call" takes "probe call {...}" but
	// not "probe caller {...}".
	QList<QJsonObject> reports;
	const QString head = "probe " + tag + " ";
	for (const QString &l : TestHome::logTexts())
		if (l.startsWith(head))
			reports << QJsonDocument::fromJson(l.mid(head.size()).toUtf8()).object();
	return reports;
}

/* Depth first through the item tree, where delegates and open popups
 * are found (not through the object tree). */
template <typename Match>
void collect(QQuickItem *from, const Match &match, QList<QQuickItem *> &found)
{
	const QList<QQuickItem *> children = from->childItems();
	for (QQuickItem *child : children) {
		if (match(child))
			found << child;
		collect(child, match, found);
	}
}

} // namespace

void ScreenTest::init()
{
	ScriptedTest::init();
	/* A binding loop leaves a screen laid out by whichever pass ran last. */
	QTest::failOnWarning(QRegularExpression(QStringLiteral("Binding loop detected")));
	enableTestHooks();
	/* The pointer rests away from the screen: only a test's own moves
	 * hover. */
	QCursor::setPos(-1000, -1000);
	open(nullptr, TestHome::settingsFile());
	restartCore();
}

void ScreenTest::cleanup()
{
	// The screens go first, because they still refer to the bridge that core_ owns.
	close();
	core_.reset();
	ScriptedTest::cleanup();
}

QQuickWindow *ScreenTest::show(const QByteArray &qml)
{
	create(qml);
	if (!window_) {
		qWarning() << "not a window:" << qml;
		return nullptr;
	}
	window_->show();
	if (!QTest::qWaitForWindowExposed(window_) || !QQuickTest::qWaitForPolish(window_))
		return nullptr;
	return window_;
}

QQuickItem *ScreenTest::showFilled(const QString &type, int width, int height,
				    const QString &properties)
{
	// The type and the properties go in with one arg call, so a "%1" inside the properties is left
	// as it stands.
	const QString qml = QStringLiteral("Window { width: %1; height: %2\n"
					   " %3 { objectName: \"page\"; anchors.fill: parent; %4 } }")
				    .arg(width)
				    .arg(height)
				    .arg(type, properties);
	return show(qml.toUtf8()) ? item(QStringLiteral("page")) : nullptr;
}

QObject *ScreenTest::createMain()
{
	return create("qrc:/qt/qml/SvIlo/shell/Main.qml");
}

QQuickWindow *ScreenTest::showMain()
{
	QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
	prefs.setValue("mode", "manual");
	/* The audio assistant is offered on a first start only. */
	prefs.setValue("audio/assistant_offered", true);
	prefs.sync();
	restartCore();
	deliver("core.ready");
	// Nothing calls show() here: the wait counts on the main window showing itself.
	if (!createMain() || !window_ || !QTest::qWaitForWindowExposed(window_))
		return nullptr;
	return window_;
}

void ScreenTest::restartCore()
{
	/* One bridge at a time runs on the scripted core. */
	core_.reset();
	core_ = std::make_unique<StandInCore>();
	/* English, whatever the machine's language; French cases ask for it. */
	core_->setLanguageMode(QStringLiteral("en"));
	QVERIFY(core_->start());
	setContext("Core", core_.get());
	exposeAreas(*core_);
}

QQuickItem *ScreenTest::item(const QString &name, QQuickItem *from) const
{
	if (!from && !window_)
		return nullptr;
	return itemUnder(from ? from : window_->contentItem(), name);
}

QQuickItem *ScreenTest::shown(const QString &name)
{
	QQuickItem *found = nullptr;
	// Looked up afresh at each try, since the item may be made or replaced during the wait.
	if (!QTest::qWaitFor([&] {
		    found = item(name);
		    return found && found->isVisible() && QQuickTest::qWaitForPolish(window_);
	    }))
		return nullptr;
	return found;
}

QQuickItem *ScreenTest::itemUnder(QQuickItem *from, const QString &name)
{
	if (!from)
		return nullptr;
	QList<QQuickItem *> found;
	collect(from, [&](QQuickItem *i) { return i->objectName() == name; }, found);
	// A hidden item is returned only when no visible one has the name, so a caller that needs it
	// visible must check.
	for (QQuickItem *i : found)
		if (i->isVisible())
			return i;
	return found.isEmpty() ? nullptr : found.first();
}

QQuickItem *ScreenTest::itemOfType(const char *type) const
{
	if (!window_)
		return nullptr;
	/* A QML type's class name is its name with a suffix. */
	QList<QQuickItem *> found;
	collect(window_->contentItem(),
		[&](QQuickItem *i) { return QByteArray(i->metaObject()->className()).startsWith(type); },
		found);
	// Unlike itemUnder, this takes the first in tree order even if it is hidden. The match is by
	// prefix: "Card" also takes a type called "CardList".
	return found.isEmpty() ? nullptr : found.first();
}

QString ScreenTest::textOf(const QString &name, QQuickItem *from) const
{
	const QQuickItem *it = item(name, from);
	return it ? it->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

QPoint ScreenTest::centreOf(const QQuickItem *item)
{
	if (!item)
		return {-1, -1};
	// Mapped through the parents' transforms, then rounded: an unscaled 101 by 40 item at (10, 20)
	// has its centre at (60.5, 40), which becomes (61, 40).
	return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QImage ScreenTest::shotInMode(const QString &mode)
{
	theme_->setMode(mode);
	if (!window_ || !QQuickTest::qWaitForPolish(window_))
		return {};
	return window_->grabWindow();
}

QColor ScreenTest::themeColor(const QString &token) const
{
	return QColor::fromString(theme_->tokens().value(token).toString());
}

QJsonObject ScreenTest::lastProbe(const QString &tag, const QString &call)
{
	const QList<QJsonObject> reports = probeReports(tag);
	for (auto it = reports.crbegin(); it != reports.crend(); ++it)
		if (call.isEmpty() || it->value("call").toString() == call)
			return *it;
	return {};
}

int ScreenTest::probeCount(const QString &tag)
{
	return int(probeReports(tag).size());
}

QJsonObject ScreenTest::nextProbe(const QString &tag) const
{
	// Counted before the wait, so a report already in the log doesn't end it.
	const int before = probeCount(tag);
	if (!QTest::qWaitFor([&] { return probeCount(tag) > before; }, 5000))
		return {};
	return lastProbe(tag);
}

QJsonObject ScreenTest::probe(QObject *object, const QString &tag, const QString &call) const
{
	if (!object || !window_ || !QQuickTest::qWaitForPolish(window_))
		return {};
	QMetaObject::invokeMethod(object, "report");
	return lastProbe(tag, call);
}

QPoint ScreenTest::pointOf(const QJsonValue &pos)
{
	// Null turns into an empty array and so into (-1, -1), which clickAt refuses.
	const QJsonArray xy = pos.toArray();
	return xy.size() == 2 ? QPoint(xy.at(0).toInt(), xy.at(1).toInt()) : QPoint(-1, -1);
}

bool ScreenTest::clickAt(const QJsonValue &pos, int holdMs)
{
	return clickAt(pointOf(pos), holdMs);
}

void ScreenTest::bringPointer(QWindow *window, QPoint at)
{
	/* From beyond the drag distance: a drift of a pixel or two is no
	 * aim. */
	const int away = QGuiApplication::styleHints()->startDragDistance() + 1;
	// Comes from the left, or from the right near the left edge so that x doesn't go negative.
	// With a drag distance of 10, (50, 20) is approached from (39, 20) and (5, 20) from (16, 20).
	QTest::mouseMove(window, at + QPoint(at.x() >= away ? -away : away, 0));
	QTest::mouseMove(window, at);
}

bool ScreenTest::clickAt(QPoint at, int holdMs)
{
	if (at.x() < 0 || at.y() < 0 || !window_)
		return false;
	bringPointer(window_, at);
	QTest::mousePress(window_, Qt::LeftButton, {}, at);
	// The wait runs the event loop, so press-and-hold timers can fire before the release.
	if (holdMs > 0)
		QTest::qWait(holdMs);
	QTest::mouseRelease(window_, Qt::LeftButton, {}, at);
	return true;
}

bool ScreenTest::doubleClickAt(QPoint at)
{
	if (at.x() < 0 || at.y() < 0 || !window_)
		return false;
	bringPointer(window_, at);
	QTest::mouseDClick(window_, Qt::LeftButton, {}, at);
	return true;
}

// Moves QTest's event clock back. With an interval of 500 and the last press at 1000, the release
// came at 1001 and left the clock at 1501; for sincePressMs 200 it moves by -302 to 1199, and the
// next press falls at 1200. A mouse event in between would add its own millisecond.
void ScreenTest::clickUnmovedAfter(QPoint at, int sincePressMs)
{
	/* QTest puts a double-click interval after each release and a
	 * millisecond before each event. */
	QTest::lastMouseTimestamp += sincePressMs - QTest::mouseDoubleClickInterval - 2;
	QTest::mouseClick(window_, Qt::LeftButton, {}, at);
}

void ScreenTest::click(QQuickItem *item)
{
	// A failed check marks the test failed and returns from here only; the caller runs on.
	QVERIFY2(item && item->isVisible() && item->isEnabled(), "the item can't be clicked");
	QVERIFY(QQuickTest::qWaitForPolish(item->window()));
	bringPointer(item->window(), centreOf(item));
	QTest::mouseClick(item->window(), Qt::LeftButton, {}, centreOf(item));
}

void ScreenTest::type(const QString &text)
{
	// toLatin1 gives 0 for a character outside Latin-1, so text must keep to that set.
	for (const QChar c : text)
		QTest::keyClick(window_, c.toLatin1());
}

void ScreenTest::setMessaging(bool sms, bool chat)
{
	setTexts(sms);
	core_->setChat(chat);
}
