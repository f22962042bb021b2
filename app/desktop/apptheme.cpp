/*
 * Works out whether the dark or the light colours apply and publishes them as a token map and an
 * application palette. Two inputs feed the choice: the mode, changed through takeMode, and the
 * desktop's scheme, read once from the settings portal at start and then followed by its change
 * signal. Either one ends in apply, which recomputes everything from the stored members and emits
 * changed. An environment variable can stand in for the desktop's scheme.
 */
#include "apptheme.h"

#include "portal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPalette>

namespace {

bool isModeWord(const QString &mode)
{
	return mode == QLatin1String("system") || mode == QLatin1String("light") ||
	       mode == QLatin1String("dark");
}

struct PaletteRow {
	const char *token;
	QPalette::ColorGroup group;
	QPalette::ColorRole role;
};

// Applied from top to bottom. The Disabled rows must come after the All rows, which set every
// group and would otherwise overwrite them. A token may feed several roles, as surfaceHover does.
const PaletteRow paletteRows[] = {
	{"bg", QPalette::All, QPalette::Window},
	{"text", QPalette::All, QPalette::WindowText},
	{"inputBg", QPalette::All, QPalette::Base},
	{"surfaceHover", QPalette::All, QPalette::AlternateBase},
	{"inputText", QPalette::All, QPalette::Text},
	{"inputPlaceholder", QPalette::All, QPalette::PlaceholderText},
	{"buttonBg", QPalette::All, QPalette::Button},
	{"buttonText", QPalette::All, QPalette::ButtonText},
	{"textOnFill", QPalette::All, QPalette::BrightText},
	{"selection", QPalette::All, QPalette::Highlight},
	{"selectionText", QPalette::All, QPalette::HighlightedText},
	{"overlayBg", QPalette::All, QPalette::ToolTipBase},
	{"overlayText", QPalette::All, QPalette::ToolTipText},
	{"accent", QPalette::All, QPalette::Link},
	{"surface", QPalette::All, QPalette::Light},
	{"surfaceHover", QPalette::All, QPalette::Midlight},
	{"divider", QPalette::All, QPalette::Mid},
	{"textSecondary", QPalette::All, QPalette::Dark},
	/* Qt 6.4's palette has no accent role: accentFill reaches the
	 * screens through Theme only. */
	{"textSecondary", QPalette::Disabled, QPalette::Text},
	{"textSecondary", QPalette::Disabled, QPalette::ButtonText},
	{"textSecondary", QPalette::Disabled, QPalette::WindowText},
};

// A file that cannot be opened or parsed gives an empty object.
QJsonObject readTokenFile()
{
	QFile f(QStringLiteral(":/theme/tokens.json"));
	if (!f.open(QIODevice::ReadOnly))
		return {};
	return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

AppTheme::AppTheme(const QString &settingsFile, QObject *parent)
	: QObject(parent),
	  settings_(settingsFile),
	  file_(readTokenFile()),
	  mode_(settings_.value(QStringLiteral("ui/theme"), QStringLiteral("system")).toString()),
	  override_(qEnvironmentVariable("SVILO_COLOR_SCHEME"))
{
	/* Qt 6.4's style hints carry no colour scheme: the desktop's comes
	 * from the settings portal alone. */
	/* The bus matches the slot's parameters by type name: the variant
	 * type must be known by name before the subscription. */
	qRegisterMetaType<QDBusVariant>();
	// Subscribed before the first read, so a change that falls between the two still arrives as a
	// signal.
	QDBusConnection::sessionBus().connect(
		Portal::service(), Portal::path(), Portal::settingsInterface(),
		QStringLiteral("SettingChanged"), this,
		SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
	// Must come before apply, which reads systemScheme_ to resolve the "system" mode.
	detectSystem();
	apply();
}

void AppTheme::setMode(const QString &mode)
{
	if (takeMode(mode))
		emit modeChosen(mode);
}

// Emits no modeChosen, so a mode that came from the core is not reported back as a new choice of
// the user.
void AppTheme::useStored(const QString &mode)
{
	takeMode(mode);
}

// Returns true only for a real change. Unknown words and the current mode end here without a write
// or a signal, which also stops two sides from setting each other in a loop.
bool AppTheme::takeMode(const QString &mode)
{
	if (!isModeWord(mode) || mode == mode_)
		return false;
	mode_ = mode;
	settings_.setValue(QStringLiteral("ui/theme"), mode);
	apply();
	return true;
}

// 1 is dark and 2 is light; any other number, or a value that is not a number, is "unknown". A 1
// wrapped in two variants is unwrapped twice and gives "dark".
QString AppTheme::portalSchemeName(const QVariant &value)
{
	QVariant v = value;
	while (v.metaType() == QMetaType::fromType<QDBusVariant>())
		v = qvariant_cast<QDBusVariant>(v).variant();
	bool ok = false;
	const uint scheme = v.toUInt(&ok);
	if (ok && scheme == 1)
		return QStringLiteral("dark");
	if (ok && scheme == 2)
		return QStringLiteral("light");
	return QStringLiteral("unknown");
}

void AppTheme::detectSystem()
{
	if (override_ == QLatin1String("dark") ||
	    override_ == QLatin1String("light")) {
		systemScheme_ = override_;
		return;
	}
	if (!readPortal())
		systemScheme_ = QStringLiteral("unknown");
}

bool AppTheme::readPortal()
{
	QDBusConnection bus = QDBusConnection::sessionBus();
	if (!bus.isConnected())
		return false;
	const QVariantList args = {QStringLiteral("org.freedesktop.appearance"),
				   QStringLiteral("color-scheme")};
	QDBusMessage reply;
	// "Read" is tried only when "ReadOne" brings an error or no answer. Each call blocks the
	// interface thread for up to Portal::timeoutMs.
	for (const char *method : {"ReadOne", "Read"}) {
		QDBusMessage call = QDBusMessage::createMethodCall(
			Portal::service(), Portal::path(),
			Portal::settingsInterface(), QLatin1String(method));
		call.setArguments(args);
		reply = bus.call(call, QDBus::Block, Portal::timeoutMs);
		if (reply.type() == QDBusMessage::ReplyMessage)
			break;
	}
	if (reply.type() != QDBusMessage::ReplyMessage ||
	    reply.arguments().isEmpty())
		return false;
	// A reply with an unusable value still counts as read: the scheme becomes "unknown" and the
	// result is true.
	systemScheme_ = portalSchemeName(reply.arguments().constFirst());
	return true;
}

void AppTheme::portalSettingChanged(const QString &ns, const QString &key,
				    const QDBusVariant &value)
{
	if (!override_.isEmpty())
		return;
	if (ns != QLatin1String("org.freedesktop.appearance") ||
	    key != QLatin1String("color-scheme"))
		return;
	systemScheme_ = portalSchemeName(QVariant::fromValue(value));
	apply();
}

// Only a certain "dark" selects the dark set: mode "system" with scheme "unknown" gives light,
// while mode "dark" ignores the scheme.
void AppTheme::apply()
{
	dark_ = mode_ == QLatin1String("dark") ||
		(mode_ == QLatin1String("system") &&
		 systemScheme_ == QLatin1String("dark"));
	const QJsonObject set =
		file_.value(dark_ ? QLatin1String("dark") : QLatin1String("light"))
			.toObject();
	// Without a GUI application there is no palette to set, but the tokens are still updated.
	if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
		QPalette palette;
		for (const PaletteRow &row : paletteRows)
			palette.setBrush(row.group, row.role,
					 QColor::fromString(set.value(
						 QLatin1String(row.token)).toString()));
		QGuiApplication::setPalette(palette);
	}
	// Set before the signal, because listeners read the tokens back through the property.
	tokens_ = set.toVariantMap();
	emit changed();
}
