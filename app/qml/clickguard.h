// Keeps a window that appears by itself (a ringing call's) from taking a
// click meant for what was under the pointer before it showed: from the
// moment the window shows, a press of a button or a touch on it is
// ignored until the pointer has moved over it or guardMs have passed,
// whichever comes first. The press of a person who aims at the window
// comes after the pointer moved onto it; one that was on its way to
// something else comes at once and unmoved. The keys and the
// accessibility interface's actions are left alone.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

class ClickGuard : public QObject
{
	Q_OBJECT
	QML_ELEMENT
	Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
	/* How long an unmoved pointer is ignored after the window shows; 0
	 * or less: not at all. */
	Q_PROPERTY(int guardMs READ guardMs WRITE setGuardMs NOTIFY guardMsChanged)
	/* The window takes presses (again) since it last showed. */
	Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)
	/* The presses ignored since the window last showed. */
	Q_PROPERTY(int ignored READ ignored NOTIFY ignoredChanged)

public:
	explicit ClickGuard(QObject *parent = nullptr);
	~ClickGuard() override;

	QWindow *window() const { return window_; }
	void setWindow(QWindow *window);
	int guardMs() const { return guardMs_; }
	void setGuardMs(int ms);
	bool armed() const { return armed_; }
	int ignored() const { return ignored_; }

signals:
	void windowChanged();
	void guardMsChanged();
	void armedChanged();
	void ignoredChanged();

protected:
	bool eventFilter(QObject *watched, QEvent *event) override;

private:
	/* The window showed or hid: a shown window starts guarded. */
	void visibilityChanged(bool visible);
	void arm();
	/* Whether the event, a press or what follows one, is kept from the
	 * window. */
	bool swallowed(QEvent *event);

	QPointer<QWindow> window_;
	QTimer timer_;
	/* Where the pointer was when the window showed. */
	QPoint shownAt_;
	int guardMs_ = 1000;
	int ignored_ = 0;
	bool armed_ = true;
	/* A press ignored whose release and moves go the same way. */
	bool pressIgnored_ = false;
	bool touchIgnored_ = false;
};
