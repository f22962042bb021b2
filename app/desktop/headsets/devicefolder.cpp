/*
 * Reduces both device layouts to four strings chosen by the factory functions, from which the
 * readers build their paths. Nothing is cached: each call goes to the disk, so a device that
 * vanishes after entries() shows up as a failed or empty read.
 */
#include "devicefolder.h"

#include <QDir>
#include <QFile>

DeviceFolder::DeviceFolder(QString listed, QString infoDir, QString devDir, QString watched)
	: listed_(std::move(listed)), infoDir_(std::move(infoDir)), devDir_(std::move(devDir)),
	  watched_(std::move(watched))
{
}

DeviceFolder DeviceFolder::fromEnvironment()
{
	const QString dir = qEnvironmentVariable("SVILO_HIDRAW_DIR");
	return dir.isEmpty() ? system() : folder(dir);
}

DeviceFolder DeviceFolder::folder(const QString &dir)
{
	return DeviceFolder(dir, QString(), QString(), dir);
}

DeviceFolder DeviceFolder::system(const QString &classDir, const QString &devDir)
{
	return DeviceFolder(classDir, QStringLiteral("device"), devDir, devDir);
}

QStringList DeviceFolder::entries() const
{
	return QDir(listed_).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
				       QDir::Unsorted);
}

QString DeviceFolder::info(const QString &entry, const QString &file) const
{
	QString path = listed_ + QLatin1Char('/') + entry + QLatin1Char('/');
	// Entry "hidraw0" gives "/sys/class/hidraw/hidraw0/device/uevent" in the system's layout, and
	// "D/hidraw0/uevent" in a folder D.
	if (!infoDir_.isEmpty())
		path += infoDir_ + QLatin1Char('/');
	return path + file;
}

bool DeviceFolder::readDescriptor(const QString &entry, QByteArray *bytes) const
{
	QFile f(info(entry, QStringLiteral("report_descriptor")));
	if (!f.open(QIODevice::ReadOnly))
		return false;
	*bytes = f.readAll();
	// readAll() can't report a failure itself, so the file's error tells a broken read from an
	// empty descriptor. On false, bytes may already be overwritten.
	return f.error() == QFileDevice::NoError;
}

QByteArray DeviceFolder::uevent(const QString &entry) const
{
	QFile f(info(entry, QStringLiteral("uevent")));
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString DeviceFolder::node(const QString &entry) const
{
	if (devDir_.isEmpty())
		return listed_ + QLatin1Char('/') + entry + QStringLiteral("/dev");
	return devDir_ + QLatin1Char('/') + entry;
}

QString DeviceFolder::ueventValue(const QByteArray &text, const QString &key)
{
	// The "=" belongs to the prefix, so that key "HID_ID" does not match a line whose key is
	// merely longer.
	const QByteArray prefix = key.toUtf8() + '=';
	for (const QByteArray &line : text.split('\n'))
		if (line.startsWith(prefix))
			return QString::fromUtf8(line.mid(prefix.size()));
	return {};
}
