// The global answer and decline keys: on Wayland, a GlobalShortcuts
// session of the desktop portal with the two keys bound in it; elsewhere
// the main window's own application-wide shortcuts serve alone. Every
// portal call goes over a bus connection of its own ("svilo-portal").
#include "callalerts.h"

#include "corebridge.h"
#include "portal.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QRandomGenerator>

namespace {

const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString registryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

// Reuses the named connection while it is alive. A dead one must be dropped by name first, because
// connectToBus hands back whatever connection already has that name.
QDBusConnection portalBus()
{
	const QString name = QStringLiteral("svilo-portal");
	QDBusConnection bus(name);
	if (bus.isConnected())
		return bus;
	QDBusConnection::disconnectFromBus(name);
	return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

/* A number from 0 to 999999 for a request's handle token. */
QString randomToken(const char *prefix)
{
	// Scales 32 random bits to the range without a modulo: 2147483648, half of the range, gives
	// 500000. The 64-bit type holds the product, which would overflow 32 bits.
	const quint64 r = QRandomGenerator::global()->generate();
	return QLatin1String(prefix) + QString::number((r * 1000000) >> 32);
}

// Asks the bus itself who owns the name, so the portal need not respond. An error, a timeout or an
// empty reply counts as not running.
bool portalRunning(const QDBusConnection &bus)
{
	QDBusMessage ask = QDBusMessage::createMethodCall(
		QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
		QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
	ask << Portal::service();
	const QDBusMessage reply = bus.call(ask, QDBus::Block, Portal::timeoutMs);
	return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
	       reply.arguments().constFirst().toBool();
}

QDBusMessage portalCall(const QString &path, const QString &interface, const QString &method)
{
	return QDBusMessage::createMethodCall(Portal::service(), path, interface, method);
}

} // namespace

void CallAlerts::setShortcuts(const QString &answer, const QString &decline)
{
	// Compared with the keys asked for, not with answerKeys_ and declineKeys_, which portalKeys()
	// may have replaced by what the desktop bound. The same settings reported again therefore do
	// not start a new session.
	if (answer == wantedAnswer_ && decline == wantedDecline_ &&
	    shortcutState_ != QLatin1String("off"))
		return;
	wantedAnswer_ = answer;
	wantedDecline_ = decline;
	// The asked keys are published at once; on Wayland the portal's answer may correct them later.
	setKeys(answer, decline);
	if (answer.isEmpty() && decline.isEmpty()) {
		setState(QStringLiteral("off"));
		return;
	}
	if (platform_ == QLatin1String("xcb") || platform_ == QLatin1String("windows"))
		return;
	if (!platform_.startsWith(QLatin1String("wayland"))) {
		setState(QStringLiteral("app"));
		return;
	}
	portalSession();
}

void CallAlerts::portalSession()
{
	QDBusConnection bus = portalBus();
	if (!portalRunning(bus)) {
		bridge_->log(QStringLiteral("warn"),
			     QStringLiteral("alerts: no desktop portal, the keys work in the app only"));
		setState(QStringLiteral("app"));
		return;
	}
	// Tells the portal which application this connection belongs to. It has to come before the
	// other portal calls on the connection, hence the blocking call; the reply is not looked at.
	if (!portalRegistered_) {
		portalRegistered_ = true;
		QDBusMessage reg = portalCall(Portal::path(), registryInterface,
					      QStringLiteral("Register"));
		reg << QStringLiteral("com.sulvan.ilo") << QVariantMap();
		bus.call(reg, QDBus::Block, Portal::timeoutMs);
	}
	// Changed keys get a new session, so the old one is closed without waiting. With the handle
	// cleared, late signals of the old session no longer match.
	if (!sessionHandle_.isEmpty()) {
		bus.call(portalCall(sessionHandle_, sessionInterface, QStringLiteral("Close")),
			 QDBus::NoBlock);
		sessionHandle_.clear();
	}
	// These signals come from the portal's own object, not from a session, so one subscription
	// serves each later session; the slots compare the session path themselves.
	if (!portalSignalsConnected_) {
		portalSignalsConnected_ = true;
		bus.connect(Portal::service(), Portal::path(), shortcutsInterface,
			    QStringLiteral("Activated"), this,
			    SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
		bus.connect(Portal::service(), Portal::path(), shortcutsInterface,
			    QStringLiteral("ShortcutsChanged"), this,
			    SLOT(onShortcutsChanged(QDBusMessage)));
	}
	const QString token = randomToken("svilo");
	// The wait is set up before the call is sent, so that a quick "Response" can't be missed.
	portalRequest(token, QStringLiteral("session"));
	QDBusMessage create = portalCall(Portal::path(), shortcutsInterface,
					 QStringLiteral("CreateSession"));
	create << QVariantMap{{QStringLiteral("handle_token"), token},
			      {QStringLiteral("session_handle_token"), token}};
	// No slot for a normal reply: the outcome arrives as the request's "Response", and only a
	// failed call needs the error slot.
	bus.callWithCallback(create, this, nullptr,
			     SLOT(onPortalCallFailed(QDBusError, QDBusMessage)));
	setState(QStringLiteral("pending"));
}

/* The path at which the portal answers the request with this token, and
 * the wait for that answer. */
void CallAlerts::portalRequest(const QString &token, const QString &step)
{
	QDBusConnection bus = portalBus();
	// The portal builds the request path from the caller's bus name without its colon and with
	// dots as underscores: ":1.42" with token "svilo500000" gives ".../request/1_42/svilo500000".
	QString sender = bus.baseService().mid(1);
	sender.replace(QLatin1Char('.'), QLatin1Char('_'));
	requestPath_ = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
		       QLatin1Char('/') + token;
	// One request is tracked at a time: a new one replaces both the path and the step.
	pendingStep_ = step;
	bus.connect(Portal::service(), requestPath_, requestInterface,
		    QStringLiteral("Response"), this,
		    SLOT(onPortalResponse(uint, QVariantMap)));
}

void CallAlerts::portalBind()
{
	QList<PortalShortcut> shortcuts;
	// A key that is switched off is left out of the list. The trigger is only a preference, and
	// the desktop may bind another.
	if (!wantedAnswer_.isEmpty())
		shortcuts << PortalShortcut{
			QStringLiteral("answer"),
			{{QStringLiteral("description"), tr("Answer the incoming call")},
			 {QStringLiteral("preferred_trigger"), portalTrigger(wantedAnswer_)}}};
	if (!wantedDecline_.isEmpty())
		shortcuts << PortalShortcut{
			QStringLiteral("decline"),
			{{QStringLiteral("description"), tr("Decline the incoming call")},
			 {QStringLiteral("preferred_trigger"), portalTrigger(wantedDecline_)}}};
	const QString token = randomToken("svilob");
	portalRequest(token, QStringLiteral("bind"));
	QDBusMessage bind = portalCall(Portal::path(), shortcutsInterface,
				       QStringLiteral("BindShortcuts"));
	bind << QVariant::fromValue(QDBusObjectPath(sessionHandle_))
	     << QVariant::fromValue(shortcuts) << QString()
	     << QVariantMap{{QStringLiteral("handle_token"), token}};
	portalBus().callWithCallback(bind, this, nullptr,
				     SLOT(onPortalCallFailed(QDBusError, QDBusMessage)));
}

void CallAlerts::onPortalResponse(uint response, const QVariantMap &results)
{
	// Each request answers once. This must run before portalBind(), which puts the next request's
	// path into requestPath_.
	portalBus().disconnect(Portal::service(), requestPath_, requestInterface,
			       QStringLiteral("Response"), this,
			       SLOT(onPortalResponse(uint, QVariantMap)));
	const QString step = pendingStep_;
	// Cleared before the step is handled, as portalBind() sets it to "bind" for the next answer.
	// An empty step means that the call has already been reported as failed.
	pendingStep_.clear();
	if (step.isEmpty())
		return;
	if (response != 0) {
		bridge_->log(QStringLiteral("warn"),
			     QStringLiteral("alerts: portal %1 refused (%2)").arg(step).arg(response));
		setState(QStringLiteral("app"));
		return;
	}
	if (step == QLatin1String("session")) {
		// The session is only usable once this handle is known, so the binding starts here and the
		// state stays "pending" until it is answered.
		sessionHandle_ = results.value(QStringLiteral("session_handle")).toString();
		if (sessionHandle_.isEmpty())
			setState(QStringLiteral("app"));
		else
			portalBind();
		return;
	}
	bridge_->log(QStringLiteral("info"), QStringLiteral("alerts: global shortcuts bound"));
	// The list of bound keys is optional: without it the asked keys stay on show and the state
	// still becomes "global".
	const QVariant bound = results.value(QStringLiteral("shortcuts"));
	if (bound.canConvert<QDBusArgument>())
		portalKeys(bound.value<QDBusArgument>());
	setState(QStringLiteral("global"));
}

/* A portal without GlobalShortcuts (or one that fails the call) never
 * sends a "Response": without this the keys would stay "pending" for
 * ever while working only in the app. */
void CallAlerts::onPortalCallFailed(const QDBusError &error, const QDBusMessage &)
{
	const QString step = pendingStep_;
	pendingStep_.clear();
	bridge_->log(QStringLiteral("warn"),
		     QStringLiteral("alerts: portal %1 failed (%2)").arg(step, error.message()));
	// Without a pending step the failure is only logged, and a state reached meanwhile stays.
	if (!step.isEmpty())
		setState(QStringLiteral("app"));
}

void CallAlerts::portalKeys(const QDBusArgument &shortcuts)
{
	QList<PortalShortcut> list;
	shortcuts >> list;
	// Starts from the present texts, so a key that the list does not mention keeps its own.
	QString answer = answerKeys_;
	QString decline = declineKeys_;
	for (const PortalShortcut &s : std::as_const(list)) {
		const QString text = keyTextOfTrigger(
			s.options.value(QStringLiteral("trigger_description")).toString());
		if (s.id == QLatin1String("answer"))
			answer = text;
		else if (s.id == QLatin1String("decline"))
			decline = text;
	}
	bridge_->log(QStringLiteral("info"),
		     QStringLiteral("alerts: the desktop bound %1 / %2").arg(answer, decline));
	setKeys(answer, decline);
}

/* The user bound other keys in the desktop's settings: (o session,
 * a(sa{sv}) shortcuts). Taken as a whole message: QtDBus hands a slot no
 * QDBusArgument for a signal's complex argument. */
void CallAlerts::onShortcutsChanged(const QDBusMessage &message)
{
	const QVariantList args = message.arguments();
	// Ignores a message that is too short or tells of another session, such as one closed since.
	if (args.size() < 2 || args.at(0).value<QDBusObjectPath>().path() != sessionHandle_)
		return;
	if (args.at(1).canConvert<QDBusArgument>())
		portalKeys(args.at(1).value<QDBusArgument>());
}

void CallAlerts::onActivated(const QDBusObjectPath &session, const QString &id,
			     qulonglong, const QVariantMap &)
{
	// The shortcut ids are the action names that act() takes. The portal knows no calls, so the
	// empty call makes act() pick the ringing one, and with none ringing nothing happens.
	if (session.path() == sessionHandle_)
		act(id, QString());
}
