// The launcher of the incoming-call popup process: a second process of the
// program's own executable ("--incoming-popup") that shows a ringing call
// in one small window on the X11 platform plugin, where a window can stay
// on top without taking the keyboard, which a Wayland client can't. It is
// started on the first "show", told what to show in JSON lines on its
// standard input, and its Answer and Decline come back as JSON lines on
// its standard output. Exposed to the screens as "X11Popup".
// Interface thread only.
#pragma once

#include "linebuffer.h"

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>

class IncomingPopup : public QObject
{
	Q_OBJECT
	Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
	/* The program's own executable; available on a Wayland desktop with
	 * an X11 server beside it (see usable). */
	explicit IncomingPopup(QObject *parent = nullptr);
	/* program: what to start, with the single argument "--incoming-popup";
	 * available: whether the screens should use it from the start. */
	IncomingPopup(const QString &program, bool available, QObject *parent = nullptr);
	/* Closes the popup's input (it then quits), waits up to 500 ms, then
	 * kills it. */
	~IncomingPopup() override;

	/* Whether the popup is worth using: the program runs on Wayland (where
	 * its own windows can neither be placed nor kept from the keyboard)
	 * and an X11 server is there (DISPLAY) for the popup to run on. */
	static bool usable(const QString &platform, const QProcessEnvironment &env);

	bool available() const { return available_; }

	/* Shows a ringing call in the popup, starting the popup first when
	 * none runs. mode: "window_center" or "window_corner"; line: the
	 * line that rings, empty where there is only one. */
	Q_INVOKABLE void show(const QString &call, const QString &display,
			      const QString &number, const QString &place,
			      const QString &keys, const QString &mode,
			      const QString &lang, bool dark,
			      const QString &line = QString());
	/* Withdraws a call; nothing when no popup runs. */
	Q_INVOKABLE void close(const QString &call);

signals:
	void availableChanged();
	/* The user pressed Answer or Decline in the popup for this call. */
	void answered(const QString &call);
	void declined(const QString &call);

private slots:
	void onOutput();
	void onFinished();

private:
	void start();
	void send(const QJsonObject &message);

	const QString program_;
	QProcess *process_ = nullptr;
	bool available_ = false;
	/* Ends of the popup since its last "ready" line. */
	int failures_ = 0;
	LineBuffer lines_;
};
