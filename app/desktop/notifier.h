// Desktop notifications through the freedesktop notification service on
// the session bus. Calls never block: each goes out asynchronously, and a
// service that is missing or does not answer within the short time-out
// hands the message to the fallback (the tray's own balloon).
// Interface thread only.
#pragma once

#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QSet>

#include <functional>

class DesktopNotifier : public QObject
{
	Q_OBJECT

public:
	using Fallback = std::function<void(const QString &title,
					    const QString &text, int timeoutMs)>;

	explicit DesktopNotifier(Fallback fallback, QObject *parent = nullptr);

	void show(const QString &title, const QString &text, int timeoutMs);

signals:
	/* The user clicked one of this program's notifications. */
	void clicked();

private slots:
	void onActionInvoked(uint id, const QString &action);
	void onNotifyReply(const QDBusMessage &reply);
	void onNotifyError(const QDBusError &error, const QDBusMessage &call);

private:
	Fallback fallback_;
	QSet<uint> shown_;
	/* Title, text and time of calls still waiting for their reply, in
	 * order, for the fallback. */
	QList<std::tuple<QString, QString, int>> waiting_;
};
