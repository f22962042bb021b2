// The fixture of the dialer's screen tests: components of the module
// "SvIlo" offscreen with a scripted core, the probe switch on, helpers that
// speak for the core (lines, contacts, history, calls) and read the
// commands that reached it, and clicks where the probe reports say the
// controls are.
#pragma once

#include "apptheme.h"
#include "corebridge.h"
#include "scripted_test.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

class DialerScreenTest : public ScriptedTest
{
	Q_OBJECT

protected slots:
	void init();
	void cleanup();

protected:
	/* Shows the window that the QML text describes; null on failure. */
	QQuickWindow *show(const QByteArray &qml);
	/* The item of that name, a visible one first. */
	QQuickItem *find(const QString &name) const;
	QQuickWindow *window() const { return qobject_cast<QQuickWindow *>(root_.get()); }

	/* The last report of the tag in the interface log, and how many. */
	static QJsonObject lastProbe(const QString &tag);
	static int probeCount(const QString &tag);
	/* A position [x, y] of a report as a point. */
	static QPoint pointOf(const QJsonValue &pos);
	void clickAt(const QPoint &at);
	/* Types the text key by key into the window's focused item. */
	void type(const QString &text);
	void doubleClickAt(const QPoint &at);

	/* The lines as the core lists them after a configuration ({id,
	 * caller_ids, ...} each), then each line's registration state. */
	static void setLines(const QJsonArray &accounts, const QStringList &states);
	static void setLineState(const QString &account, const QString &state);
	static void setDefaultLine(const QString &account);
	/* The service's call log with these rows, newest first. */
	static void setHistory(const QJsonArray &rows);
	/* The user's contacts, one per {"name", "number"}. */
	static void setContacts(const QJsonArray &people);
	static void callUp(const QString &call);
	/* The caller-ID questions sent since the commands were last cleared,
	 * each as "to@account" (nothing after "@" without an account). */
	static QStringList suggestedFor();
	/* The last caller-ID question about that destination, and its answer. */
	static QJsonObject suggestion(const QString &to);
	static void answer(const QJsonObject &command, const QJsonObject &result);
	/* The key of each key tone asked of the core, in order. */
	static QStringList tones();

	std::unique_ptr<AppTheme> theme_;
	std::unique_ptr<CoreBridge> core_;
	std::unique_ptr<QQmlEngine> engine_;
	std::unique_ptr<QObject> root_;
};
