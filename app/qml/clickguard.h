// Keeps a window from taking a press meant for what was under the pointer
// when the user aimed: a control that appeared, moved or changed under a
// resting pointer (a card that came with a call, a bar that pushed the
// page down, a list that moved) takes no press until the pointer moved or
// guardMs passed since the change, whichever comes first. A move counts
// as aiming only beyond the platform's drag distance from where the
// pointer rested: a hand on the mouse drifts a pixel or two. A window
// that shows (or comes out from under another) under the pointer is all
// new, whatever lay there before: it takes nothing until the pointer
// moved over it or the time passed. What changed under the pointer
// because the user pressed there (a label that flips, a question or a
// next step in place of the button pressed) is what the user looks at:
// only the second press of a double click on it is held, judged by the
// events' own times. Leaving the window and coming back where it left,
// with nothing changed there, holds nothing. What the user aimed at is
// the control under the pointer when it last moved (or the wheel last
// scrolled there); the window is looked at, no more often than every
// lookMs, when it draws, so that the time counts from the change. A press
// kept from the window is told by pressIgnored (a sign drawn where it
// was). The keys and the accessibility interface's actions are left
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
#include <QVariant>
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
	/* The guard's time as the user's settings give it: whole
	 * milliseconds (0 or more) take the place of guardMs; anything else
	 * (none, "-1", "abc") leaves guardMs. */
	Q_PROPERTY(QVariant guardSetting READ guardSetting WRITE setGuardSetting NOTIFY guardMsChanged)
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
	QVariant guardSetting() const { return guardSetting_; }
	void setGuardSetting(const QVariant &setting);
	/* Whole milliseconds, 0 or more, from a setting's value (a number or
	 * its digits); none for anything else. */
	static std::optional<int> wholeMs(const QVariant &setting);
	/* The guard's time in use: the setting's, else guardMs. */
	int guardTime() const;

	/* The window is looked at no more often than this. */
	static constexpr int lookMs = 50;
	bool armed() const { return armed_; }
	int ignored() const { return ignored_; }

	/* The clock the guard's time is read from, in milliseconds (the
	 * monotonic clock unless set). */
	void setClock(std::function<qint64()> clock);
	/* Looks at what is under the pointer now; the window's frames call
	 * it (at most every lookMs). */
	void look();
	/* The item that takes a press at a point of the window (window
	 * coordinates): the topmost enabled one that accepts a mouse button
	 * or holds a handler that takes presses; null for none. Only the
	 * items under the point are looked into (and those of no size, which
	 * only hold others). */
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
	/* A press as the window got it: the guard's clock then and the
	 * event's own time (0 when it has none). */
	struct Press {
		qint64 at = 0;
		quint64 stamp = 0;
	};

	/* The window showed or hid: a shown window starts unaimed. */
	void visibilityChanged(bool visible);
	void entered(QPointF at);
	void left();
	/* The pointer moved (or pressed) there: beyond the drag distance
	 * from where it rested, the user aims at what is there. */
	void moved(QPointF at);
	/* The user aims at what is under the pointer at that point. */
	void aim(QPointF at);
	/* What is under the pointer now differs from what was seen: since
	 * when, and whether the user's last press made it so. */
	void see(const Target &now);
	/* Beyond the drag distance from where the pointer rests. */
	bool beyondDrift(QPointF at) const;
	Target targetAt(QPointF at) const;
	/* Whether a press now, at the point, goes elsewhere than where the
	 * user aimed. */
	bool guarding(QPointF at, quint64 stamp);
	/* Whether that press is the second of a double click. */
	bool doubleClicks(const Press &press) const;
	void updateArmed();
	bool swallowed(QEvent *event);
	void ignore(QPointF at);
	/* A frame was drawn: looks now, or once lookMs passed since the
	 * last look. */
	void frameDrawn();

	QPointer<QQuickWindow> window_;
	std::function<qint64()> clock_;
	QElapsedTimer monotonic_;
	QTimer timer_;
	QTimer lookTimer_;
	qint64 lookedAt_ = 0;
	int guardMs_ = 1000;
	QVariant guardSetting_;
	int ignored_ = 0;
	bool armed_ = true;
	/* Where the pointer is in the window, while it is in it. */
	std::optional<QPointF> pointer_;
	/* Where the pointer rests while it drifts no further than the drag
	 * distance: it came there, or something changed under it there. */
	std::optional<QPointF> rest_;
	/* What the user aimed at; none while unaimed. */
	std::optional<Target> aimed_;
	/* What was last seen under the pointer, and when that changed. */
	Target seen_;
	qint64 changedAt_ = 0;
	/* The last change came from the user's press where the pointer
	 * rests. */
	bool changedByPress_ = false;
	/* The last press, taken or not. */
	std::optional<Press> lastPress_;
	/* The last press taken, while the pointer rests where it was, and
	 * what it pressed. */
	std::optional<Press> taken_;
	QPointer<QQuickItem> pressed_;
	QRectF pressedPlace_;
	/* Where the pointer was outside the window, having left it by a
	 * move (or being elsewhere when it showed): coming back where it
	 * left, what was aimed at stays aimed at. None while something
	 * covers the window under the pointer. */
	std::optional<QPointF> leftAt_;
	/* A press ignored whose release and moves go the same way. */
	bool pressIgnored_ = false;
	bool touchIgnored_ = false;
};
