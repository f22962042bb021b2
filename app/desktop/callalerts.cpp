// The notification half of the call alerts and the one action that both
// halves end in.
#include "callalerts.h"

#include "corebridge.h"
#include "jsonlistmodel.h"
#include "portal.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace {

/* A button and a key on the same call within this time act once. */
constexpr std::chrono::milliseconds repeatGuard{1000};

QDBusMessage notificationCall(const QString &method)
{
	// Only builds the message; the caller picks how it is sent: notify() waits for the reply
	// because it needs the id, close() does not wait.
	return QDBusMessage::createMethodCall(Portal::notifyService(), Portal::notifyPath(),
					      Portal::notifyInterface(), method);
}

// A row without a "state" gives an empty text here, so it counts as not ringing.
bool isRinging(const QJsonObject &row)
{
	return row.value(QLatin1String("state")).toString() == QLatin1String("incoming");
}

} // namespace

CallAlerts::CallAlerts(CoreBridge *bridge, QObject *parent)
	: CallAlerts(bridge, QGuiApplication::platformName(), parent)
{
}

CallAlerts::CallAlerts(CoreBridge *bridge, const QString &platform, QObject *parent)
	: QObject(parent), bridge_(bridge), platform_(platform)
{
	registerPortalShortcutTypes();
	QDBusConnection bus = QDBusConnection::sessionBus();
	bus.connect(Portal::notifyService(), Portal::notifyPath(), Portal::notifyInterface(),
		    QStringLiteral("ActionInvoked"), this,
		    SLOT(onActionInvoked(uint, QString)));
	bus.connect(Portal::notifyService(), Portal::notifyPath(), Portal::notifyInterface(),
		    QStringLiteral("NotificationClosed"), this,
		    SLOT(onNotificationClosed(uint, uint)));
	// A call stops ringing in two ways: its row changes state, or the row goes away. Both lead to
	// the same check.
	connect(bridge_->calls(), &JsonListModel::dataChanged, this, &CallAlerts::closeStale);
	connect(bridge_->calls(), &JsonListModel::rowsRemoved, this, &CallAlerts::closeStale);
}

bool CallAlerts::canPlaceWindows() const
{
	// A prefix test, so that plugin names such as "wayland-egl" count as Wayland too.
	return !platform_.startsWith(QLatin1String("wayland"));
}

bool CallAlerts::notify(const QString &call, const QString &who, const QString &number)
{
	// The notification standard wants the urgency as a single byte, hence uchar: a plain int would
	// travel as another D-Bus type. 2 is its "critical" level.
	const QVariantMap hints = {
		{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))},
		{QStringLiteral("category"), QStringLiteral("call.incoming")},
		{QStringLiteral("desktop-entry"), QStringLiteral("com.sulvan.ilo")},
	};
	// For a caller without a name, who is the number itself; the body then stays empty rather than
	// repeat the title.
	const QString body = number == who ? QString() : number;
	QDBusMessage msg = notificationCall(QStringLiteral("Notify"));
	// The arguments must keep the order and types of Notify. uint(0) asks for a new notification
	// instead of replacing one, and the final 0 means that it does not expire by itself.
	msg << QStringLiteral("Sulvan Ilo") << uint(0) << QStringLiteral("sv-ilo")
	    << tr("Incoming call: %1").arg(who) << body
	    << QStringList{QStringLiteral("answer"), tr("Answer"),
			   QStringLiteral("decline"), tr("Decline")}
	    << hints << 0;
	/* Blocks the interface thread until the server answers: capped, so
	 * that a hung server costs a second, not the bus's 25. */
	const QDBusMessage reply = QDBusConnection::sessionBus().call(
		msg, QDBus::Block, Portal::timeoutMs);
	if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
		bridge_->log(QStringLiteral("warn"),
			     QStringLiteral("notify: ") + reply.errorMessage());
		return false;
	}
	// The server's id is the only link from its later signals back to the call.
	notified_.insert(reply.arguments().constFirst().toUInt(), call);
	return true;
}

void CallAlerts::close(const QString &call)
{
	for (auto it = notified_.begin(); it != notified_.end(); ++it) {
		if (it.value() != call)
			continue;
		const uint id = it.key();
		if (id == 0)
			return;
		// The entry goes before the request is sent, so the "closed" signal that follows finds
		// nothing left to remove. The id was copied first, as erasing invalidates the iterator.
		notified_.erase(it);
		QDBusMessage msg = notificationCall(QStringLiteral("CloseNotification"));
		msg << id;
		QDBusConnection::sessionBus().call(msg, QDBus::NoBlock);
		return;
	}
}

void CallAlerts::onActionInvoked(uint id, const QString &action)
{
	// An id that is not in the table, such as that of another program's notification, gives an
	// empty call and is ignored.
	const QString call = notified_.value(id);
	if (call.isEmpty())
		return;
	if (action == QLatin1String("answer") || action == QLatin1String("decline"))
		act(action, call);
	else if (action == QLatin1String("default"))
		emit bridge_->raiseRequested();
}

void CallAlerts::onNotificationClosed(uint id, uint)
{
	// Only forgets the id: dismissing the notification neither answers nor declines the call.
	notified_.remove(id);
}

void CallAlerts::closeStale()
{
	// close() erases from notified_, which would break this loop if called directly. Queued, it
	// runs after the loop has ended; a call queued twice is simply not found the second time.
	for (auto it = notified_.cbegin(); it != notified_.cend(); ++it)
		if (!isRinging(bridge_->calls()->get(it.value())))
			QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection,
						  Q_ARG(QString, it.value()));
}

void CallAlerts::act(const QString &action, const QString &wanted)
{
	QString call = wanted;
	if (call.isEmpty())
		call = bridge_->ringingCall();
	if (call.isEmpty())
		return;
	const auto now = std::chrono::steady_clock::now();
	// With a button at 0 ms, a key at 400 ms is dropped, while one at 1000 ms acts again. Dropped
	// repeats do not extend the time, and another call is not held back.
	if (call == lastActedCall_ && lastActedAt_ && now - *lastActedAt_ < repeatGuard)
		return;
	lastActedCall_ = call;
	lastActedAt_ = now;
	bridge_->log(QStringLiteral("info"), QStringLiteral("alerts: %1 %2").arg(action, call));
	close(call);
	if (action == QLatin1String("answer"))
		bridge_->answer(call);
	else
		bridge_->decline(call);
}

void CallAlerts::setKeys(const QString &answer, const QString &decline)
{
	if (answer == answerKeys_ && decline == declineKeys_)
		return;
	answerKeys_ = answer;
	declineKeys_ = decline;
	emit keysChanged();
}

void CallAlerts::setState(const QString &state)
{
	if (state == shortcutState_)
		return;
	shortcutState_ = state;
	emit shortcutStateChanged();
}

/* Its own moc, so that linking another desktop service does not pull the
 * bridge's call actions into programs that have no core. */
#include "moc_callalerts.cpp"
