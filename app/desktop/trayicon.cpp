/*
 * Draws the tray icon and its tooltip from the core's state and the theme's colours. Change
 * signals start a short timer, so a burst of them ends in one refresh, and a second timer repeats
 * that refresh once later. While the core is probing, each refresh also saves a picture and
 * reports it. The core and the theme are held as plain pointers and must stay alive as long as the
 * timers can fire.
 */
#include "trayicon.h"

#include "apptheme.h"
#include "corebridge.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr int refreshGatherMs = 250;
constexpr int followUpMs = 2000;

QByteArray readResource(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TrayIcon::TrayIcon(CoreBridge *core, AppTheme *theme, QObject *parent)
	: QSystemTrayIcon(parent), core_(core), theme_(theme),
	  markSvg_(readResource(QStringLiteral(":/qt/qml/SvIlo/assets/app-mark.svg"))),
	  iconSvg_(readResource(QStringLiteral(":/qt/qml/SvIlo/assets/app-icon.svg")))
{
	refreshTimer_.setSingleShot(true);
	refreshTimer_.setInterval(refreshGatherMs);
	followUpTimer_.setSingleShot(true);
	followUpTimer_.setInterval(followUpMs);
	// Starting a running timer sets it back to the full 250 ms: signals at 0, 100 and 200 ms give
	// one refresh at about 450 ms.
	const auto gather = [this] { refreshTimer_.start(); };
	connect(core, &CoreBridge::registrationChanged, this, gather);
	connect(core, &CoreBridge::missedCallsChanged, this, gather);
	connect(core, &CoreBridge::voicemailChanged, this, gather);
	connect(core, &CoreBridge::languageChanged, this, gather);
	connect(theme, &AppTheme::changed, this, gather);
	connect(&refreshTimer_, &QTimer::timeout, this, [this] {
		refresh();
		// The follow-up calls refresh directly and not this lambda, so it runs once and doesn't
		// start itself again. Another gathered refresh within the 2000 ms puts it off.
		followUpTimer_.start();
	});
	connect(&followUpTimer_, &QTimer::timeout, this, &TrayIcon::refresh);
	// Sets the icon and tooltip at once, without waiting for a first signal.
	refresh();
}

QString TrayIcon::badgeText(int missed)
{
	return missed < 10 ? QString::number(missed) : QStringLiteral("9+");
}

QString TrayIcon::dotToken(const QString &registration)
{
	if (registration == QLatin1String("registered"))
		return QStringLiteral("railSuccess");
	if (registration == QLatin1String("failed"))
		return QStringLiteral("railDanger");
	if (registration == QLatin1String("none"))
		return QStringLiteral("offline");
	// Any other word, an empty one included, gets the warning colour.
	return QStringLiteral("railWarning");
}

QString TrayIcon::toolTipText() const
{
	QString tip = QStringLiteral("Sulvan Ilo\n") + core_->lineStatus();
	if (core_->missedCalls() > 0)
		tip += QLatin1Char('\n') +
		       tr("%n missed call(s)", nullptr, core_->missedCalls());
	if (core_->voicemailNew() > 0)
		tip += QLatin1Char('\n') +
		       tr("%n new voicemail(s)", nullptr, core_->voicemailNew());
	return tip;
}

void TrayIcon::refresh()
{
	QIcon icon;
	// Each size is drawn from the SVG on its own, so the panel can take a close match instead of
	// scaling one picture.
	for (const int size : {16, 22, 24, 32, 48, 64})
		icon.addPixmap(render(size));
	setIcon(icon);
	setToolTip(toolTipText());
	if (!core_->probing())
		return;
	// The count needs an arg call of its own, because the form with several arguments takes only
	// strings; it fills %4, the one marker left. Two missed calls on a light style give
	// "tray-light-registered-2.png".
	const QString file = QStringLiteral("%1/logs/tray-%2-%3-%4.png")
				     .arg(core_->dataDir(), panelStyle(),
					  core_->registration())
				     .arg(core_->missedCalls());
	render(64).save(file, "PNG");
	core_->probe(QStringLiteral("tray"),
		     {{"style", panelStyle()},
		      {"registration", core_->registration()},
		      {"missed", core_->missedCalls()},
		      {"file", file}});
}

QString TrayIcon::panelStyle() const
{
	// A value other than these three is ignored, and the desktop decides.
	const QString forced = qEnvironmentVariable("SVILO_TRAY_STYLE");
	if (forced == QLatin1String("light") || forced == QLatin1String("dark") ||
	    forced == QLatin1String("color"))
		return forced;
	const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP").toLower();
	// These desktops get the white mark whatever the colour scheme says. The name is searched for
	// within the value because the variable can hold a list, such as "ubuntu:GNOME".
	for (const char *name : {"gnome", "unity", "ubuntu", "pantheon"})
		if (desktop.contains(QLatin1String(name)))
			return QStringLiteral("light");
	/* A light scheme gives a light panel; a dark one, or none stated,
	 * the dark panel that most desktops have. */
	return theme_->systemScheme() == QLatin1String("light") ? QStringLiteral("dark")
								 : QStringLiteral("light");
}

QColor TrayIcon::tokenColor(const QString &name) const
{
	return QColor::fromString(theme_->tokens().value(name).toString());
}

QPixmap TrayIcon::render(int size) const
{
	const QString style = panelStyle();
	QByteArray svg = style == QLatin1String("color") ? iconSvg_ : markSvg_;
	// The colour is put into the SVG text before it is parsed. The coloured icon matches neither
	// branch and stays as it is.
	if (style == QLatin1String("light"))
		svg.replace("#000", "#ffffff");
	else if (style == QLatin1String("dark"))
		svg.replace("#000", "#1b2533");

	QPixmap pixmap(size, size);
	pixmap.fill(Qt::transparent);
	QPainter p(&pixmap);
	p.setRenderHint(QPainter::Antialiasing);
	QSvgRenderer(svg).render(&p, QRectF(0, 0, size, size));

	const qreal s = size;
	// The measures follow the size: at 64 pixels the dot is 23.04 across with an outline of 3.2,
	// one pixel in from the right and bottom edges.
	const qreal d = 0.36 * s;
	QPen pen(style == QLatin1String("dark") ? QColor(Qt::white)
						: QColor(16, 22, 31));
	pen.setWidthF(0.05 * s);
	pen.setCapStyle(Qt::SquareCap);
	pen.setJoinStyle(Qt::BevelJoin);
	p.setPen(pen);
	p.setBrush(tokenColor(dotToken(core_->registration())));
	p.drawEllipse(QRectF(s - d - 1, s - d - 1, d, d));

	const int missed = core_->missedCalls();
	if (missed > 0) {
		// The badge fills the top right quarter: at 64 pixels it is 32 across with a font of 22
		// pixels (0.7 * 32 = 22.4, cut to a whole number). The lower bound of 1 is there because
		// Qt accepts no pixel size of 0.
		const qreal b = 0.5 * s;
		const QRectF badge(s - b, 0, b, b);
		p.setPen(Qt::NoPen);
		p.setBrush(tokenColor(QStringLiteral("dangerFill")));
		p.drawEllipse(badge);
		QFont font = p.font();
		font.setWeight(QFont::Bold);
		font.setPixelSize(qMax(1, int(0.7 * b)));
		p.setFont(font);
		p.setPen(tokenColor(QStringLiteral("textOnFill")));
		p.drawText(badge, Qt::AlignCenter, badgeText(missed));
	}
	// The painter has to let go of the pixmap before it is returned.
	p.end();
	return pixmap;
}
