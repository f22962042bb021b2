// The desktop side of a ringing call: a desktop notification with Answer
// and Decline (freedesktop Notifications on the session bus), closed as
// soon as the call stops ringing, and the global answer and decline keys
// bound through the desktop portal's GlobalShortcuts on Wayland. Both end
// in one action on the bridge, so that a button and a key pressed within a
// second act once. Exposed to the screens as "Alerts".
// Interface thread only.
#pragma once

#include "portalshortcut.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class CoreBridge;

class CallAlerts : public QObject
{
	Q_OBJECT
	Q_PROPERTY(bool canPlaceWindows READ canPlaceWindows CONSTANT)
	Q_PROPERTY(QString shortcutState READ shortcutState NOTIFY shortcutStateChanged)
	Q_PROPERTY(QString answerKeys READ answerKeys NOTIFY keysChanged)
	Q_PROPERTY(QString declineKeys READ declineKeys NOTIFY keysChanged)

public:
	/* bridge: not owned, outlives this object. */
	explicit CallAlerts(CoreBridge *bridge, QObject *parent = nullptr);
	/* The same on a platform plugin named here instead of the
	 * application's own (the plugin decides window placement and the
	 * way to the global keys). */
	CallAlerts(CoreBridge *bridge, const QString &platform,
		   QObject *parent = nullptr);

	/* False on Wayland, where a client can't place its own windows. */
	bool canPlaceWindows() const;
	/* "off", "pending", "app" (keys only while a window of the program
	 * has the keyboard) or "global". */
	QString shortcutState() const { return shortcutState_; }
	QString answerKeys() const { return answerKeys_; }
	QString declineKeys() const { return declineKeys_; }

	/* Shows the notification of a ringing call; false (with a "warn"
	 * line) when the desktop shows none, so that the caller shows its
	 * own window instead. */
	Q_INVOKABLE bool notify(const QString &call, const QString &who,
				const QString &number);
	/* Closes the notification of a call, if it has one. */
	Q_INVOKABLE void close(const QString &call);

	/* The keys that answer and decline, as Qt key texts ("Ctrl+Alt+A");
	 * an empty text switches that key off. */
	void setShortcuts(const QString &answer, const QString &decline);

signals:
	void shortcutStateChanged();
	void keysChanged();

private slots:
	void onActionInvoked(uint id, const QString &action);
	void onNotificationClosed(uint id, uint reason);
	void closeStale();
	void onPortalResponse(uint response, const QVariantMap &results);
	void onPortalCallFailed(const QDBusError &error, const QDBusMessage &call);
	void onActivated(const QDBusObjectPath &session, const QString &id,
			 qulonglong timestamp, const QVariantMap &options);
	void onShortcutsChanged(const QDBusMessage &message);

private:
	/* Answers ("answer") or declines (any other action) a call, or the
	 * first ringing call when call is empty; a second action on the same
	 * call within a second is dropped. */
	void act(const QString &action, const QString &call);
	void setKeys(const QString &answer, const QString &decline);
	void setState(const QString &state);

	/* The portal steps (callalerts_portal.cpp). */
	void portalSession();
	void portalBind();
	void portalKeys(const QDBusArgument &shortcuts);
	void portalRequest(const QString &token, const QString &step);

	CoreBridge *const bridge_;
	const QString platform_;
	/* Notification id given by the server -> the call it announces. */
	QHash<uint, QString> notified_;
	QString lastActedCall_;
	std::optional<std::chrono::steady_clock::time_point> lastActedAt_;

	QString wantedAnswer_;
	QString wantedDecline_;
	QString answerKeys_;
	QString declineKeys_;
	QString shortcutState_ = QStringLiteral("off");
	bool portalRegistered_ = false;
	bool portalSignalsConnected_ = false;
	QString sessionHandle_;
	QString requestPath_;
	/* "session", "bind", or empty: which request requestPath_ is. */
	QString pendingStep_;
};
