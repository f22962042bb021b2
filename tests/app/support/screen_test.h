// The fixture of the screens' tests: a screen of the module "SvIlo" (or
// the program's main window) offscreen over the real bridge on the
// scripted core (stand-ins only for the members not built yet, see
// standin_core.h), with the probe switched on, so that a test reads the
// screen's probe reports and clicks where they say the controls are;
// core_words.h speaks for the core and reads what reached it.
#pragma once

#include "core_words.h"
#include "screen_host.h"
#include "scripted_test.h"
#include "standin_core.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

class ScreenTest : public ScriptedTest, protected ScreenHost
{
	Q_OBJECT

public:
	/* The item of that object name under from, popups and view delegates
	 * included, a visible one first; null when there is none. */
	static QQuickItem *itemUnder(QQuickItem *from, const QString &name);

protected slots:
	void init();
	void cleanup();

protected:
	/* Shows the window of the QML text or "qrc:" URL (see
	 * ScreenHost::create) and waits until it is exposed and laid out;
	 * null, with the errors logged, when it can't. */
	QQuickWindow *show(const QByteArray &qml);
	/* Shows a window of that size filled by one item of the QML type,
	 * named "page", with these further properties ("shown: true"); the
	 * item, or null when it can't be shown. */
	QQuickItem *showFilled(const QString &type, int width, int height,
			       const QString &properties = QString());
	/* The program's main window as it is made, with the bridge as it
	 * stands; null when it can't be made. */
	QObject *createMain();
	/* The main window with the core ready in the manual mode (no setup
	 * screen), exposed. */
	QQuickWindow *showMain();
	/* A new bridge, started, for the screens made from now on: one that
	 * reads the settings file as it is now. */
	void restartCore();

	/* The item of that name (see itemUnder) under from, by default the
	 * window's root. */
	QQuickItem *item(const QString &name, QQuickItem *from = nullptr) const;
	/* The item of that name once it shows and the window is laid out;
	 * null when it never does. */
	QQuickItem *shown(const QString &name);
	/* The first item of that QML type under the window's root. */
	QQuickItem *itemOfType(const char *type) const;
	/* The item's "text"; "<no name>" when there is no such item. */
	QString textOf(const QString &name, QQuickItem *from = nullptr) const;
	/* The centre of an item in its window; (-1, -1) for none. */
	static QPoint centreOf(const QQuickItem *item);
	/* The window drawn in that mode of the theme ("light", "dark") once
	 * laid out; a null image when it can't be laid out. */
	QImage shotInMode(const QString &mode);
	/* The theme's colour of that token. */
	QColor themeColor(const QString &token) const;

	/* The last report under the tag so far (for a call card's tag, the
	 * last of that call); empty when none. */
	static QJsonObject lastProbe(const QString &tag, const QString &call = QString());
	static int probeCount(const QString &tag);
	/* The next report under the tag (the probe writes one every 400 ms),
	 * waiting up to 5 s for it; empty when none comes. */
	QJsonObject nextProbe(const QString &tag) const;
	/* The object reports now, once laid out: its last report of the tag
	 * (and call). */
	QJsonObject probe(QObject *object, const QString &tag,
			  const QString &call = QString()) const;

	/* A reported position [x, y] as a point; (-1, -1) for null. */
	static QPoint pointOf(const QJsonValue &pos);
	/* The pointer brought to a point of the window as a hand brings it,
	 * from beyond the drag distance: the window's click guard takes a
	 * press there as aimed. The clicks below come so. */
	static void bringPointer(QWindow *window, QPoint at);
	/* A left click at a reported position or a point, held that long;
	 * false, with nothing clicked, for no position. */
	[[nodiscard]] bool clickAt(const QJsonValue &pos, int holdMs = 0);
	[[nodiscard]] bool clickAt(QPoint at, int holdMs = 0);
	[[nodiscard]] bool doubleClickAt(QPoint at);
	/* A click where the pointer rests, with no move, its press that long
	 * after the last click's press by the events' own times, however
	 * late the window takes it: within the double-click interval, the
	 * second click of a double click. */
	void clickUnmovedAfter(QPoint at, int sincePressMs);
	/* A left click at the centre of a shown and enabled item, once laid
	 * out. */
	void click(QQuickItem *item);
	/* Types the text key by key into the window's focused item. */
	void type(const QString &text);

	/* The service switches the text messages and the chat on or off. */
	void setMessaging(bool sms, bool chat);

	std::unique_ptr<StandInCore> core_;
};
