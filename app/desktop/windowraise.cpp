/*
 * Brings a window forward and logs whether the window system went along with it.
 */
#include "windowraise.h"

#include "corebridge.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

namespace {

constexpr int activeCheckMs = 300;

QString bit(bool on)
{
	return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

void raiseWindow(QQuickWindow *window, CoreBridge *core)
{
	if (!window)
		return;
	// Read before the window is shown, since showing it changes the state to be logged and acted
	// on.
	const bool minimized = window->windowStates() & Qt::WindowMinimized;
	core->log(QStringLiteral("info"),
		  QStringLiteral("raise: visible=%1 active=%2 minimized=%3 token=%4 platform=%5")
			  .arg(bit(window->isVisible()), bit(window->isActive()),
			       bit(minimized),
			       bit(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")),
			       QGuiApplication::platformName()));
	if (minimized)
		window->showNormal();
	else
		window->show();
	window->raise();
	window->requestActivate();
	// Activation is only a request, so its outcome is looked at later. The window is the timer's
	// context: if it is destroyed first, the callback doesn't run.
	QTimer::singleShot(activeCheckMs, window, [window, core] {
		core->log(QStringLiteral("info"),
			  QStringLiteral("raise: active=%1 after 300 ms")
				  .arg(bit(window->isActive())));
	});
}
