/*
 * Keeps the session's autostart entry in step with the "ui.auto_start" setting, and copies an
 * AppImage's icons and menu entry into the user's data folder. The setting is compared with the
 * entry on disk at start and after each settings change, and the disk is touched only when the two
 * differ. Files are written through saveAtomically, so a failed write leaves the earlier file in
 * place.
 */
#include "autostart.h"

#include "corebridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <utime.h>

namespace {

/* Characters that make an Exec argument need quotes. */
const QString reservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// Shared by content, which writes the line, and isSet, which looks for it; the two must agree to
// the byte.
QString execLine()
{
	return QStringLiteral("Exec=%1 --minimized")
		.arg(AutoStart::execArgument(AutoStart::program()));
}

// Creates missing folders first. Until commit succeeds the target is unchanged, and an early
// return discards the temporary file.
bool saveAtomically(const QString &path, const QByteArray &bytes)
{
	QDir().mkpath(QFileInfo(path).absolutePath());
	QSaveFile f(path);
	if (!f.open(QIODevice::WriteOnly))
		return false;
	if (f.write(bytes) != bytes.size())
		return false;
	return f.commit();
}

} // namespace

// Inside an AppImage the running binary lies in a mount that goes away at exit, so the path of the
// image file itself is used.
QString AutoStart::program()
{
	const QString image = qEnvironmentVariable("APPIMAGE");
	return image.isEmpty() ? QCoreApplication::applicationFilePath() : image;
}

QString AutoStart::entry()
{
	return QStandardPaths::writableLocation(
		       QStandardPaths::GenericConfigLocation) +
	       QStringLiteral("/autostart/com.sulvan.ilo.desktop");
}

// Quotes only when needed, then escapes again for the file format. The path /my $app first becomes
// "/my \$app" in quotes and then "/my \\$app".
QString AutoStart::execArgument(const QString &path)
{
	bool plain = true;
	for (const QChar c : path)
		plain = plain && !reservedInExec.contains(c);
	QString arg = path;
	if (!plain) {
		QString quoted;
		for (const QChar c : path) {
			if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
				quoted += QLatin1Char('\\');
			quoted += c;
		}
		arg = QLatin1Char('"') + quoted + QLatin1Char('"');
	}
	/* The Exec value is itself a string value: its backslashes and line
	 * breaks are escaped once more. */
	arg.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
	arg.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
	return arg;
}

QByteArray AutoStart::content()
{
	return QStringLiteral("[Desktop Entry]\n"
			      "Type=Application\n"
			      "Name=Sulvan Ilo\n"
			      "%1\n"
			      "Icon=sv-ilo\n"
			      "Terminal=false\n"
			      "X-GNOME-Autostart-enabled=true\n")
		.arg(execLine())
		.toUtf8();
}

bool AutoStart::set(bool on)
{
	if (on)
		return saveAtomically(entry(), content());
	QFile f(entry());
	// Switching off an entry that does not exist counts as success.
	return !f.exists() || f.remove();
}

// Compares whole lines, so an entry that starts a program at another path counts as not set and is
// rewritten when the setting is on.
bool AutoStart::isSet()
{
	QFile f(entry());
	if (!f.open(QIODevice::ReadOnly))
		return false;
	const QByteArray wanted = execLine().toUtf8();
	const QList<QByteArray> lines = f.readAll().split('\n');
	return lines.contains(wanted);
}

void syncAutoStart(CoreBridge *core)
{
	// Without the key there is no choice to follow yet, and the entry on disk is left alone.
	if (!core->settings().contains(QStringLiteral("ui.auto_start")))
		return;
	const bool wanted =
		core->setting(QStringLiteral("ui.auto_start"), false).toBool();
	if (wanted == AutoStart::isSet())
		return;
	const bool ok = AutoStart::set(wanted);
	core->log(ok ? QStringLiteral("info") : QStringLiteral("warn"),
		  QStringLiteral("start with the session %1: %2%3")
			  .arg(wanted ? QStringLiteral("on") : QStringLiteral("off"),
			       AutoStart::entry(),
			       ok ? QString() : QStringLiteral(" (failed)")));
}

void followAutoStart(CoreBridge *core)
{
	QObject::connect(core, &CoreBridge::settingsChanged, core, [core] { syncAutoStart(core); });
	// Covers settings that were present before the connection was made.
	syncAutoStart(core);
}

// True only when new content reached the disk; equal content and a failed write both give false.
bool writeIfChanged(const QString &path, const QByteArray &bytes)
{
	QFile current(path);
	if (current.open(QIODevice::ReadOnly) && current.readAll() == bytes)
		return false;
	return saveAtomically(path, bytes);
}

void integrateAppImage()
{
	const QString image = qEnvironmentVariable("APPIMAGE");
	const QString appDir = qEnvironmentVariable("APPDIR");
	const QString data = QStandardPaths::writableLocation(
		QStandardPaths::GenericDataLocation);
	if (image.isEmpty() || appDir.isEmpty() || data.isEmpty())
		return;
	const QString source = appDir + QStringLiteral("/usr/share/");

	bool wroteIcon = false;
	QDirIterator it(source + QStringLiteral("icons/hicolor"),
			{QStringLiteral("sv-ilo.png"), QStringLiteral("sv-ilo.svg")},
			QDir::Files, QDirIterator::Subdirectories);
	while (it.hasNext()) {
		const QString path = it.next();
		QFile icon(path);
		if (!icon.open(QIODevice::ReadOnly))
			continue;
		// Keeps the path below usr/share, so icons/hicolor/48x48/apps/sv-ilo.png lands under the
		// same folders in the user's data.
		const QString target =
			data + QLatin1Char('/') + path.mid(source.size());
		// The write stands left of the ||, otherwise the first icon written would make the rest be
		// skipped.
		wroteIcon = writeIfChanged(target, icon.readAll()) || wroteIcon;
	}
	if (wroteIcon) /* the icon caches look at the folder's time */
		::utime(QFile::encodeName(data + QStringLiteral("/icons/hicolor"))
				.constData(),
			nullptr);

	QFile desktop(source + QStringLiteral("applications/sv-ilo.desktop"));
	if (!desktop.open(QIODevice::ReadOnly))
		return;
	QStringList lines = QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'));
	// The packaged command is replaced by the image's path in each Exec line.
	for (QString &line : lines)
		if (line.startsWith(QLatin1String("Exec=")))
			line = QStringLiteral("Exec=%1 %u").arg(image);
	writeIfChanged(data + QStringLiteral("/applications/com.sulvan.ilo.desktop"),
		       lines.join(QLatin1Char('\n')).toUtf8());
	QFile::remove(data + QStringLiteral("/applications/sv-ilo.desktop"));
}
