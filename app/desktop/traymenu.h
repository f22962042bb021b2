// The tray icon's menu (open, voicemail, quit), a click on the icon that
// brings the window forward, and the short messages for new voicemail,
// chat and text messages, service notices and missed calls; a click on a
// message opens the window at the page of the last one.
// Interface thread only.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

class CoreBridge;
class DesktopNotifier;
class QAction;
class QQuickWindow;
class TrayIcon;

struct TrayMenuActions {
	QAction *open;
	QAction *voicemail;
	QAction *quit;
	CoreBridge *core;
};

void retranslateTrayMenu(const TrayMenuActions &actions);

/* White space runs to one blank, trimmed; above 160 characters the first
 * 157 and "…". */
QString shortenTrayText(const QString &text);

/* The text of a missed-call message from the ended call's history row. */
QString missedCallText(const CoreBridge &core, const QVariantMap &row);

class TrayMenu : public QObject
{
	Q_OBJECT

public:
	TrayMenu(CoreBridge *core, TrayIcon *tray, QQuickWindow *window,
		 DesktopNotifier *notifier, QObject *parent = nullptr);

	QMenu *menu() { return &menu_; }
	TrayMenuActions actions() const;
	/* The page a click on the last message opens; -1: only raise. */
	int pendingPage() const { return pendingPage_; }

private:
	void tell(const QString &title, const QString &text, int timeoutMs,
		  int page);
	void openPending();

	CoreBridge *core_;
	QPointer<QQuickWindow> window_;
	DesktopNotifier *notifier_;
	QMenu menu_;
	QAction *open_;
	QAction *voicemail_;
	QAction *quit_;
	int pendingPage_ = -1;
};
