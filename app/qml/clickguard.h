// Keeps a window from taking a press meant for what was under the pointer
// when the user aimed: a control that appeared, moved or changed under a
// resting pointer (a card that came with a call, a question in place of
// the button that asked it, a bar that pushed the page down, a button
// whose text changed with the click before) takes no press until the
// pointer moved or guardMs passed since the change, whichever comes
// first. A window that shows (or comes out from under another) is all
// new: it takes nothing until the pointer moved over it or the time
// passed. What the user aimed at is the control under the pointer when
// it last moved (or the wheel last scrolled there); the window is looked
// at each time it draws, so that the time counts from the change. A
// press kept from the window is told by pressIgnored (a sign drawn where
// it was). The keys and the accessibility interface's actions are left
// alone.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class ClickGuard : public QObject
{
	Q_OBJECT
	QML_ELEMENT
	Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
	/* How long a change under an unmoved pointer keeps presses off; 0
	 * or less: not at all. */
	Q_PROPERTY(int guardMs READ guardMs WRITE setGuardMs NOTIFY guardMsChanged)
	/* A press where the pointer rests would be taken now. */
	Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)
	/* The presses ignored since the window last showed. */
	Q_PROPERTY(int ignored READ ignored NOTIFY ignoredChanged)

public:
	/* The control under the pointer as the user sees it: which item
	 * takes a press there, where it stands and what it says. */
	struct Target {
		QQuickItem *item = nullptr;
		QRectF place;
		QString text;
		bool operator==(const Target &other) const;
	};

	explicit ClickGuard(QObject *parent = nullptr);
	~ClickGuard() override;

	QQuickWindow *window() const { return window_; }
	void setWindow(QQuickWindow *window);
	int guardMs() const { return guardMs_; }
	void setGuardMs(int ms);
	bool armed() const { return armed_; }
	int ignored() const { return ignored_; }

	/* The clock the guard's time is read from, in milliseconds (the
	 * monotonic clock unless set). */
	void setClock(std::function<qint64()> clock);
	/* Looks at what is under the resting pointer now; the window calls
	 * it each time it draws. */
	void look();
	/* The item that takes a press at a point of the window (window
	 * coordinates): the topmost enabled one that accepts a mouse button
	 * or holds a handler that takes presses; null for none. */
	static QQuickItem *pressTaker(QQuickWindow *window, QPointF at);

signals:
	void windowChanged();
	void guardMsChanged();
	void armedChanged();
	void ignoredChanged();
	/* A press at that point (window coordinates) was kept from the
	 * window. */
	void pressIgnored(QPointF at);

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	/* The window showed or hid: a shown window starts unaimed. */
	void visibilityChanged(bool visible);
	/* The pointer came to the window without aiming (the window showed
	 * under it or what covered it went): nothing is aimed at. */
	void unaim(QPointF at);
	/* The pointer moved (or the wheel turned) at that point: the user
	 * aims at what is there. */
	void aim(QPointF at);
	Target targetAt(QPointF at) const;
	/* Whether a press now, at the point, goes elsewhere than where the
	 * user aimed. */
	bool guarding(QPointF at);
	void updateArmed();
	bool swallowed(QEvent *event);
	void ignore(QPointF at);

	QPointer<QQuickWindow> window_;
	std::function<qint64()> clock_;
	QElapsedTimer monotonic_;
	QTimer timer_;
	int guardMs_ = 1000;
	int ignored_ = 0;
	bool armed_ = true;
	/* Where the pointer is in the window, while it is in it. */
	std::optional<QPointF> pointer_;
	/* What the user aimed at; none while unaimed. */
	std::optional<Target> aimed_;
	/* What was last seen under the resting pointer, and when that
	 * changed. */
	Target seen_;
	qint64 changedAt_ = 0;
	/* The pointer entered the window and has not moved in it since. */
	bool entered_ = false;
	/* A press ignored whose release and moves go the same way. */
	bool pressIgnored_ = false;
	bool touchIgnored_ = false;
};
