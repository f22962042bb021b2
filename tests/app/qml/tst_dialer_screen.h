// The fixture of the dialer's screen tests: components of the module
// "SvIlo" offscreen with a scripted core, the probe switch on, helpers that
// speak for the core (lines, history, calls), and clicks where the probe
// reports say the controls are.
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

/* The bridge with stand-ins for the three members whose areas are not
 * built yet (the contact search, the number in a copied text, key tones),
 * so that the screens' own handling of them can be driven. */
class StandInCore : public CoreBridge
{
	Q_OBJECT

public:
	/* Rows that the search walks: maps with "name" and "number". */
	QVariantList contacts;
	/* What a copied text reads as, and each text it was asked about. */
	QString pasted;
	QStringList copiedTexts;
	/* The key of each tone played. */
	QStringList tones;

	/* Rows whose name or number holds the trimmed query, at most max. */
	Q_INVOKABLE QVariantList searchContacts(const QString &query, int max = 0) const;
	Q_INVOKABLE QString pastedNumber(const QString &text);
	Q_INVOKABLE void keyTone(const QString &key, const QString &level = QString());
};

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
	static void callUp(const QString &call);
	/* The caller-ID questions sent since the commands were last cleared,
	 * each as "to@account" (nothing after "@" without an account). */
	static QStringList suggestedFor();
	/* The last caller-ID question about that destination, and its answer. */
	static QJsonObject suggestion(const QString &to);
	static void answer(const QJsonObject &command, const QJsonObject &result);

	std::unique_ptr<AppTheme> theme_;
	std::unique_ptr<StandInCore> core_;
	std::unique_ptr<QQmlEngine> engine_;
	std::unique_ptr<QObject> root_;
};
