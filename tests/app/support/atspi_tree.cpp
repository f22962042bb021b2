/*
 * Reads and drives the accessibility tree that applications publish over AT-SPI, as a screen
 * reader would, with blocking D-Bus calls on the accessibility bus. An AtspiObject is a bus
 * service plus an object path, and each query sends its call to that pair. A walk starts at the
 * registry's root, whose children are the applications, and goes down through the lists of
 * children. Two QObject listeners take the events that applications send: one keeps the latest
 * focused object and counts the moves, the other counts events of the kinds it registers for. A
 * failed call reads as an empty string, zero, false or an empty list, so callers can't tell it
 * from a real empty answer.
 */
#include "atspi_tree.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>

namespace {

const QString busName = QStringLiteral("a11y-tests");
const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString registry = QStringLiteral("org.a11y.atspi.Registry");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Bounds each blocking call, so an application that doesn't answer delays a query by this long
// instead of hanging it.
constexpr int callMs = 5000;

/* The session's accessibility bus, started on demand; empty when there
 * is none. */
QString accessibilityBusAddress()
{
	QDBusMessage ask = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
							  "GetAddress");
	const QDBusReply<QString> address = QDBusConnection::sessionBus().call(ask, QDBus::Block, callMs);
	return address.isValid() ? address.value() : QString();
}

/* The reply's first argument; an invalid variant when the call failed. */
QVariant firstOf(const QDBusMessage &reply)
{
	// An error reply, a timeout included, has its text as first argument; without the type check
	// that text would pass for a result.
	if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
		return {};
	return reply.arguments().first();
}

} // namespace

AtspiFocus::AtspiFocus(const QDBusConnection &bus)
{
	// A copy refers to the same connection; it is needed because connect() isn't const.
	QDBusConnection listener(bus);
	QDBusMessage listen = QDBusMessage::createMethodCall(registry, "/org/a11y/atspi/registry", registry,
							     "RegisterEvent");
	// Applications may hold back events that no client registered for, so matching the signal
	// alone isn't enough.
	listen << QStringLiteral("object:state-changed:focused");
	listener.call(listen, QDBus::Block, callMs);
	// Empty service and path match every sender. The slot takes the whole message since the
	// focused object is known only by the message's sender and path.
	listener.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
			 QStringLiteral("StateChanged"), this, SLOT(heard(QDBusMessage)));
}

void AtspiFocus::heard(const QDBusMessage &event)
{
	/* "focused", then 1 for the object that takes it. */
	const QList<QVariant> args = event.arguments();
	// The object that loses the focus sends 0 and is dropped here, so one move from a button to a
	// field counts once.
	if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused") || args.at(1).toInt() != 1)
		return;
	last_ = AtspiObject{event.service(), event.path()};
	++moves_;
}

// The object's address in the name gives listeners alive together a connection each, as Qt shares
// connections by name.
AtspiListener::AtspiListener()
	: name_(QStringLiteral("a11y-listener-%1").arg(quintptr(this)))
{
	QDBusConnection bus = QDBusConnection::connectToBus(accessibilityBusAddress(), name_);
	for (const char *kind : {"object:", "window:", "focus:"}) {
		QDBusMessage listen = QDBusMessage::createMethodCall(registry, "/org/a11y/atspi/registry",
								     registry, "RegisterEvent");
		listen << QString::fromLatin1(kind);
		bus.call(listen, QDBus::Block, callMs);
	}
	// The empty signal name matches every signal of the interface.
	for (const char *events : {"org.a11y.atspi.Event.Object", "org.a11y.atspi.Event.Window",
				   "org.a11y.atspi.Event.Focus"})
		bus.connect(QString(), QString(), QString::fromLatin1(events), QString(), this,
			    SLOT(hear(QDBusMessage)));
}

AtspiListener::~AtspiListener()
{
	QDBusConnection::disconnectFromBus(name_);
}

bool AtspiListener::connected() const
{
	// Looks up the connection opened under this name; it doesn't open one.
	return QDBusConnection(name_).isConnected();
}

void AtspiListener::hear(const QDBusMessage &)
{
	++heard_;
}

// The focus listener uses the queries' connection, so bus_ must be initialised before focus_. The
// connection name is fixed: trees alive together would share one connection.
AtspiTree::AtspiTree()
	: bus_(QDBusConnection::connectToBus(accessibilityBusAddress(), busName)),
	  focus_(std::make_unique<AtspiFocus>(bus_))
{
}

AtspiTree::~AtspiTree()
{
	QDBusConnection::disconnectFromBus(busName);
}

// The first application of that name wins.
std::optional<AtspiObject> AtspiTree::application(const QString &name) const
{
	for (const AtspiObject &app : children({registry, rootPath}))
		if (this->name(app) == name)
			return app;
	return std::nullopt;
}

QStringList AtspiTree::applications() const
{
	QStringList names;
	for (const AtspiObject &app : children({registry, rootPath}))
		names << name(app);
	return names;
}

QString AtspiTree::name(const AtspiObject &object) const
{
	return text(object, QStringLiteral("Name"));
}

QString AtspiTree::description(const AtspiObject &object) const
{
	return text(object, QStringLiteral("Description"));
}

QString AtspiTree::text(const AtspiObject &object, const QString &property) const
{
	QDBusMessage get = QDBusMessage::createMethodCall(object.service, object.path,
							  "org.freedesktop.DBus.Properties", "Get");
	get << accessible << property;
	// Properties.Get wraps its value in a D-Bus variant, hence the second unwrapping.
	return firstOf(bus_.call(get, QDBus::Block, callMs)).value<QDBusVariant>().variant().toString();
}

QString AtspiTree::content(const AtspiObject &object) const
{
	QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path,
							  QStringLiteral("org.a11y.atspi.Text"), "GetText");
	// From offset 0 to -1, which stands for the end of the text.
	ask << 0 << -1;
	return firstOf(bus_.call(ask, QDBus::Block, callMs)).toString();
}

QString AtspiTree::roleName(const AtspiObject &object) const
{
	QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path, accessible, "GetRoleName");
	return firstOf(bus_.call(ask, QDBus::Block, callMs)).toString();
}

int AtspiTree::role(const AtspiObject &object) const
{
	QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path, accessible, "GetRole");
	return firstOf(bus_.call(ask, QDBus::Block, callMs)).toInt();
}

// Depth first, each object before its descendants, without the root itself. An object that isn't
// showing cuts off its whole branch, even if something below it claims to show.
QList<AtspiObject> AtspiTree::showing(const AtspiObject &root) const
{
	QList<AtspiObject> out;
	for (const AtspiObject &child : children(root))
		if (hasState(child, showingState))
			out << child << showing(child);
	return out;
}

QList<AtspiObject> AtspiTree::children(const AtspiObject &object) const
{
	QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path, accessible, "GetChildren");
	const QVariant list = firstOf(bus_.call(ask, QDBus::Block, callMs));
	QList<AtspiObject> out;
	// The array of structures arrives undecoded as a QDBusArgument; a failed call gives an invalid
	// variant and ends here.
	if (!list.canConvert<QDBusArgument>())
		return out;
	const QDBusArgument arg = list.value<QDBusArgument>();
	arg.beginArray();
	while (!arg.atEnd()) {
		QString service;
		QDBusObjectPath path;
		// Each element is a (service, path) structure, which must be entered and left for the
		// reading to stay in step.
		arg.beginStructure();
		arg >> service >> path;
		arg.endStructure();
		out.append({service, path.path()});
	}
	arg.endArray();
	return out;
}

bool AtspiTree::hasState(const AtspiObject &object, int state) const
{
	QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path, accessible, "GetState");
	const QVariant words = firstOf(bus_.call(ask, QDBus::Block, callMs));
	if (!words.canConvert<QDBusArgument>())
		return false;
	QList<uint> set;
	words.value<QDBusArgument>() >> set;
	// States are bits spread over 32-bit words, lowest first: state 37 is bit 5 of word 1. A reply
	// with too few words counts as not set.
	const int word = state / 32;
	return word < set.size() && (set.at(word) & (1u << (state % 32)));
}

QRect AtspiTree::extents(const AtspiObject &object) const
{
	QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path,
							  "org.a11y.atspi.Component", "GetExtents");
	ask << uint(1); /* in the window's coordinates */
	const QVariant box = firstOf(bus_.call(ask, QDBus::Block, callMs));
	if (!box.canConvert<QDBusArgument>())
		return {};
	int x = 0, y = 0, width = 0, height = 0;
	const QDBusArgument arg = box.value<QDBusArgument>();
	arg.beginStructure();
	arg >> x >> y >> width >> height;
	arg.endStructure();
	return {x, y, width, height};
}

// Actions are called by index, so the name is first looked up, ignoring case. The first match is
// run and the application's own answer returned; with no match, or no action interface, nothing is
// run and the result is false.
bool AtspiTree::doAction(const AtspiObject &object, const QString &action) const
{
	const QString actions = QStringLiteral("org.a11y.atspi.Action");
	QDBusMessage count = QDBusMessage::createMethodCall(object.service, object.path,
							    "org.freedesktop.DBus.Properties", "Get");
	count << actions << QStringLiteral("NActions");
	const int n = firstOf(bus_.call(count, QDBus::Block, callMs)).value<QDBusVariant>().variant().toInt();
	for (int i = 0; i < n; ++i) {
		QDBusMessage ask = QDBusMessage::createMethodCall(object.service, object.path, actions, "GetName");
		ask << i;
		if (firstOf(bus_.call(ask, QDBus::Block, callMs)).toString().compare(action, Qt::CaseInsensitive) != 0)
			continue;
		QDBusMessage act = QDBusMessage::createMethodCall(object.service, object.path, actions, "DoAction");
		act << i;
		return firstOf(bus_.call(act, QDBus::Block, callMs)).toBool();
	}
	return false;
}
