#include "callscreen_test.h"

#include "core_double.h"
#include "tintprovider.h"
#include "test_home.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(SvIloPlugin)

QString VerdictWords::verdictText(const QString &verdict) const
{
	static const QHash<QString, QString> words{
		{"excellent", "Excellent"}, {"good", "Good"}, {"fair", "Fair"}, {"poor", "Poor"}};
	return words.value(verdict);
}

void CallScreenTest::init()
{
	ScriptedTest::init();
	/* Read once per process, at the screens' first report. */
	qputenv("SVILO_TEST_PROBE", "1");
	theme_ = std::make_unique<AppTheme>(TestHome::settingsFile());
	core_ = std::make_unique<CoreBridge>();
	QVERIFY(core_->start());
	engine_ = std::make_unique<QQmlEngine>();
	prepareEngine(*engine_);
	QQmlContext *context = engine_->rootContext();
	context->setContextProperty("Core", core_.get());
	context->setContextProperty("AppTheme", theme_.get());
	context->setContextProperty("Diag", &verdicts_);
	context->setContextProperty("Voicemail", &voicemail_);
	voicemail_.transfers.clear();
}

void CallScreenTest::cleanup()
{
	/* The software renderer frees its frame only with a closed window. */
	if (window_)
		window_->close();
	window_.reset();
	engine_.reset();
	core_.reset();
	theme_.reset();
	ScriptedTest::cleanup();
}

QQuickWindow *CallScreenTest::show(const QByteArray &qml)
{
	QQmlComponent c(engine_.get());
	c.setData("import QtQuick\nimport SvIlo\n" + qml, QUrl());
	window_.reset(qobject_cast<QQuickWindow *>(c.create()));
	if (!window_) {
		qWarning() << c.errors();
		return nullptr;
	}
	window_->show();
	if (!QTest::qWaitForWindowExposed(window_.get()))
		return nullptr;
	return window_.get();
}

QQuickItem *CallScreenTest::find(const QString &name, QQuickItem *from) const
{
	if (!from)
		from = window_->contentItem();
	/* Delegates are found through the item tree, not the object tree. */
	const QList<QQuickItem *> children = from->childItems();
	for (QQuickItem *child : children) {
		if (child->objectName() == name)
			return child;
		if (QQuickItem *found = find(name, child))
			return found;
	}
	return nullptr;
}

QString CallScreenTest::textOf(const QString &name, QQuickItem *from) const
{
	QQuickItem *item = find(name, from);
	return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

QJsonObject CallScreenTest::probe(QQuickItem *item, const QString &tag,
				  const QString &call) const
{
	if (!item || !QQuickTest::qWaitForPolish(window_.get()))
		return {};
	QMetaObject::invokeMethod(item, "report");
	const QString head = "probe " + tag + " ";
	const QStringList lines = TestHome::logTexts();
	for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
		if (!it->startsWith(head))
			continue;
		const QJsonObject r =
			QJsonDocument::fromJson(it->mid(head.size()).toUtf8()).object();
		if (call.isEmpty() || r.value("call").toString() == call)
			return r;
	}
	return {};
}

void CallScreenTest::clickAt(const QJsonValue &position, int holdMs)
{
	const QJsonArray at = position.toArray();
	QVERIFY2(at.size() == 2, "no position: the control is hidden");
	const QPoint p(at.at(0).toInt(), at.at(1).toInt());
	QTest::mousePress(window_.get(), Qt::LeftButton, {}, p);
	if (holdMs > 0)
		QTest::qWait(holdMs);
	QTest::mouseRelease(window_.get(), Qt::LeftButton, {}, p);
}

void CallScreenTest::clickItem(QQuickItem *item)
{
	QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
	QVERIFY2(item && item->isVisible() && item->isEnabled(), "the item can't be clicked");
	const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
	QTest::mouseClick(window_.get(), Qt::LeftButton, {}, centre.toPoint());
}

void CallScreenTest::typeText(const QString &text)
{
	for (const QChar c : text)
		QTest::keyClick(window_.get(), c.toLatin1());
}

void CallScreenTest::callState(const QString &call, const QString &state,
			       const QJsonObject &extra)
{
	QJsonObject ev{{"call", call}, {"state", state}, {"account", "a"},
		       {"dir", "in"}, {"peer", "sip:5551234@127.0.0.1"}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		ev.insert(it.key(), it.value());
	event("call.state", ev);
}

void CallScreenTest::event(const QString &name, const QJsonObject &fields)
{
	QJsonObject ev = fields;
	ev.insert("ev", name);
	CoreDouble::deliver(ev);
}

void CallScreenTest::settlePlaces(const QJsonObject &places)
{
	QVERIFY(QQuickTest::qWaitForPolish(window_.get()));
	QCoreApplication::processEvents();
	CoreDouble::answerAll("places.lookup",
			      {{"ok", true},
			       {"data", QJsonObject{{"places", places}, {"pending", 0}}}});
}
