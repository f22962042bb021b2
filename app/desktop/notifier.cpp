/*
 * Sends messages to the session bus's notification service and reports clicks on them. show queues
 * each message in waiting_ beside its asynchronous call; a reply drops the entry and records the
 * notification's ID in shown_, while an error hands the entry to fallback_.
 */
#include "notifier.h"

#include "portal.h"

#include <QDBusConnection>

DesktopNotifier::DesktopNotifier(Fallback fallback, QObject *parent)
	: QObject(parent), fallback_(std::move(fallback))
{
	QDBusConnection::sessionBus().connect(
		Portal::notifyService(), Portal::notifyPath(),
		Portal::notifyInterface(), QStringLiteral("ActionInvoked"), this,
		SLOT(onActionInvoked(uint, QString)));
}

void DesktopNotifier::show(const QString &title, const QString &text,
			   int timeoutMs)
{
	QDBusConnection bus = QDBusConnection::sessionBus();
	if (!bus.isConnected()) {
		fallback_(title, text, timeoutMs);
		return;
	}
	QDBusMessage call = QDBusMessage::createMethodCall(
		Portal::notifyService(), Portal::notifyPath(),
		Portal::notifyInterface(), QStringLiteral("Notify"));
	// The 0 asks for a new notification instead of replacing one. Actions go in pairs of key and
	// label, and "default" is the key onActionInvoked looks for.
	call << QStringLiteral("Sulvan Ilo") << uint(0) << QStringLiteral("sv-ilo")
	     << title << text
	     << QStringList{QStringLiteral("default"), tr("Open")}
	     << QVariantMap() << timeoutMs;
	waiting_.append({title, text, timeoutMs});
	if (!bus.callWithCallback(call, this, SLOT(onNotifyReply(QDBusMessage)),
				  SLOT(onNotifyError(QDBusError, QDBusMessage)),
				  Portal::timeoutMs)) {
		// No reply or error will follow a call that was not sent, so its entry is taken back here.
		waiting_.removeLast();
		fallback_(title, text, timeoutMs);
	}
}

void DesktopNotifier::onNotifyReply(const QDBusMessage &reply)
{
	if (waiting_.isEmpty())
		return;
	waiting_.removeFirst();
	if (!reply.arguments().isEmpty())
		shown_.insert(reply.arguments().constFirst().toUInt());
}

void DesktopNotifier::onNotifyError(const QDBusError &, const QDBusMessage &)
{
	if (waiting_.isEmpty())
		return;
	const auto [title, text, timeoutMs] = waiting_.takeFirst();
	fallback_(title, text, timeoutMs);
}

void DesktopNotifier::onActionInvoked(uint id, const QString &action)
{
	// The signal can also concern other programs' notifications, so only IDs recorded from replies
	// count.
	if (shown_.contains(id) && action == QLatin1String("default"))
		emit clicked();
}
