// The program's icon in the system tray: the application mark in a colour
// that suits the panel, a dot with the state of the line and a red badge
// with the missed calls, and a tooltip with the line status and counters.
// Interface thread only.
#pragma once

#include <QByteArray>
#include <QSystemTrayIcon>
#include <QTimer>

class AppTheme;
class CoreBridge;

class TrayIcon : public QSystemTrayIcon
{
	Q_OBJECT

public:
	TrayIcon(CoreBridge *core, AppTheme *theme, QObject *parent = nullptr);

	void refresh();
	/* The desktop has a system tray now (the window's close hides the
	 * program there only then). */
	Q_INVOKABLE bool available() const { return isSystemTrayAvailable(); }
	/* "light" (white mark), "dark" (dark mark) or "color" (the
	 * coloured icon, only where SVILO_TRAY_STYLE asks for it). */
	QString panelStyle() const;
	QPixmap render(int size) const;
	QString toolTipText() const;

	/* The badge's text for a count of missed calls: the count below 10,
	 * else "9+". */
	static QString badgeText(int missed);
	/* Theme token of the line dot for a registration summary. */
	static QString dotToken(const QString &registration);

private:
	QColor tokenColor(const QString &name) const;

	CoreBridge *core_;
	AppTheme *theme_;
	QByteArray markSvg_;
	QByteArray iconSvg_;
	QTimer refreshTimer_;
	QTimer followUpTimer_;
};
