// The fixture of the call screens' tests: a screen of the module "SvIlo"
// (or the main window) shown offscreen over the stand-in bridge on the
// scripted core, with the probe switched on, so that a test reads the
// screen's probe reports and clicks where they say the controls are.
#pragma once

#include "scripted_test.h"
#include "standin_core.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

class AppTheme;

class ScreenTest : public ScriptedTest
{
	Q_OBJECT

public:
	ScreenTest();
	~ScreenTest() override;

	/* Speaks for the core. */
	static void deliver(const QString &name, QJsonObject fields = {});
	/* A line of the user's, registered. */
	static void addLine(const QString &account);

protected slots:
	void init();
	void cleanup();

protected:
	/* Shows the QML text (its root a Window) and waits until it is
	 * exposed; null, with the errors logged, when it can't. */
	QQuickWindow *show(const QByteArray &qml);
	/* The program's main window, with the core ready in the manual mode
	 * (no setup screen). */
	QQuickWindow *showMain();
	/* The item of that object name under the window's root, popups and
	 * view delegates included; null when there is none. */
	QQuickItem *item(const QString &name) const;
	/* The same under another item. */
	static QQuickItem *itemUnder(QQuickItem *from, const QString &name);
	/* The first item of that QML type under the window's root. */
	QQuickItem *itemOfType(const char *type) const;
	/* The last report under the tag so far; empty when none. */
	static QJsonObject lastProbe(const QString &tag);
	/* The next report under the tag (the probe writes one every 400 ms),
	 * waiting up to 5 s for it; empty when none comes. */
	QJsonObject nextProbe(const QString &tag) const;
	/* A left click at a reported position [x, y]; false for null. */
	bool clickAt(const QJsonValue &pos);
	/* A left click at the centre of an item. */
	void click(QQuickItem *it);

	std::unique_ptr<AppTheme> theme_;
	std::unique_ptr<StandInCore> core_;
	std::unique_ptr<QQmlEngine> engine_;
	std::unique_ptr<QObject> root_;
	QQuickWindow *window_ = nullptr;
};
