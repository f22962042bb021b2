#include "screen_test.h"

#include "apptheme.h"
#include "core_double.h"
#include "test_home.h"
#include "tintprovider.h"

#include <QCursor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

QStringList probeLines(const QString &tag)
{
	QStringList lines;
	const QString head = "probe " + tag + " ";
	for (const QString &l : TestHome::logTexts())
		if (l.startsWith(head))
			lines << l.mid(head.size());
	return lines;
}

template <typename Match>
QQuickItem *findItem(QQuickItem *from, const Match &match)
{
	if (!from)
		return nullptr;
	const QList<QQuickItem *> children = from->childItems();
	for (QQuickItem *child : children) {
		if (match(child))
			return child;
		if (QQuickItem *found = findItem(child, match))
			return found;
	}
	return nullptr;
}

} // namespace

ScreenTest::ScreenTest() = default;
ScreenTest::~ScreenTest() = default;

void ScreenTest::init()
{
	ScriptedTest::init();
	qputenv("SVILO_TEST_PROBE", "1");
	/* The pointer rests away from the screen: only a test's own moves
	 * hover. */
	QCursor::setPos(-1000, -1000);
	theme_ = std::make_unique<AppTheme>(TestHome::settingsFile());
	core_ = std::make_unique<StandInCore>();
	QVERIFY(core_->start());
	engine_ = std::make_unique<QQmlEngine>();
	prepareEngine(*engine_);
	engine_->rootContext()->setContextProperty("Core", core_.get());
	engine_->rootContext()->setContextProperty("AppTheme", theme_.get());
	engine_->rootContext()->setContextProperty("startMinimized", false);
	engine_->rootContext()->setContextProperty("manualSetupOffered", false);
}

void ScreenTest::cleanup()
{
	/* The software renderer frees its frame only with a closed window. */
	if (window_)
		window_->close();
	window_ = nullptr;
	root_.reset();
	engine_.reset();
	core_.reset();
	theme_.reset();
	ScriptedTest::cleanup();
}

QQuickWindow *ScreenTest::show(const QByteArray &qml)
{
	QQmlComponent c(engine_.get());
	c.setData("import QtQuick\nimport QtQuick.Controls.Basic\nimport SvIlo\n" + qml, QUrl());
	root_.reset(c.create());
	window_ = qobject_cast<QQuickWindow *>(root_.get());
	if (!window_) {
		qWarning() << c.errors();
		return nullptr;
	}
	window_->show();
	if (!QTest::qWaitForWindowExposed(window_))
		return nullptr;
	return window_;
}

QQuickWindow *ScreenTest::showMain()
{
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "manual");
	core_ = std::make_unique<StandInCore>();
	if (!core_->start())
		return nullptr;
	engine_->rootContext()->setContextProperty("Core", core_.get());
	deliver("core.ready");
	QQmlComponent c(engine_.get(), QUrl("qrc:/qt/qml/SvIlo/shell/Main.qml"));
	root_.reset(c.create());
	window_ = qobject_cast<QQuickWindow *>(root_.get());
	if (!window_) {
		qWarning() << c.errors();
		return nullptr;
	}
	if (!QTest::qWaitForWindowExposed(window_))
		return nullptr;
	return window_;
}

QQuickItem *ScreenTest::item(const QString &name) const
{
	return window_ ? itemUnder(window_->contentItem(), name) : nullptr;
}

QQuickItem *ScreenTest::itemUnder(QQuickItem *from, const QString &name)
{
	return findItem(from, [&](QQuickItem *i) { return i->objectName() == name; });
}

QQuickItem *ScreenTest::itemOfType(const char *type) const
{
	/* A QML type's class name is its name with a suffix. */
	return window_ ? findItem(window_->contentItem(),
				  [&](QQuickItem *i) {
					  return QByteArray(i->metaObject()->className())
						  .startsWith(type);
				  })
		       : nullptr;
}

QJsonObject ScreenTest::lastProbe(const QString &tag)
{
	const QStringList lines = probeLines(tag);
	return lines.isEmpty() ? QJsonObject()
			       : QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

QJsonObject ScreenTest::nextProbe(const QString &tag) const
{
	const qsizetype before = probeLines(tag).size();
	QStringList lines;
	if (!QTest::qWaitFor([&] { return (lines = probeLines(tag)).size() > before; }, 5000))
		return {};
	return QJsonDocument::fromJson(lines.last().toUtf8()).object();
}

bool ScreenTest::clickAt(const QJsonValue &pos)
{
	const QJsonArray xy = pos.toArray();
	if (xy.size() != 2 || !window_)
		return false;
	QTest::mouseClick(window_, Qt::LeftButton, {}, QPoint(xy.at(0).toInt(), xy.at(1).toInt()));
	return true;
}

void ScreenTest::click(QQuickItem *it)
{
	QVERIFY(it && it->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(it->window()));
	const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
	QTest::mouseClick(it->window(), Qt::LeftButton, {}, centre.toPoint());
}

void ScreenTest::deliver(const QString &name, QJsonObject fields)
{
	fields.insert("ev", name);
	CoreDouble::deliver(fields);
}

void ScreenTest::addLine(const QString &account)
{
	deliver("account.state", {{"account", account}, {"state", "registered"}});
}
