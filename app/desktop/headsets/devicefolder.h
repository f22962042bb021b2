// Where the headsets' devices are found: a folder of hidraw-style entries,
// one per device, each with its report descriptor, its identity text
// (uevent: HID_NAME, HID_ID) and its device node. Two layouts:
// - the folder named by SVILO_HIDRAW_DIR: D/E/report_descriptor,
//   D/E/uevent and D/E/dev, the folder D itself watched;
// - the system's own: entries of /sys/class/hidraw, E/device/
//   report_descriptor and E/device/uevent, the node /dev/E, /dev watched.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DeviceFolder
{
public:
	/* SVILO_HIDRAW_DIR's folder when it is set and not empty, else the
	 * system's hidraw devices. */
	static DeviceFolder fromEnvironment();
	static DeviceFolder folder(const QString &dir);
	static DeviceFolder system(const QString &classDir = QStringLiteral("/sys/class/hidraw"),
				   const QString &devDir = QStringLiteral("/dev"));

	/* The entries, in the order the system lists them: hidden ones and
	 * "." and ".." left out. Empty when the folder can't be listed. */
	QStringList entries() const;
	/* The entry's report descriptor; false when it can't be read. */
	bool readDescriptor(const QString &entry, QByteArray *bytes) const;
	/* The entry's identity text; empty when it can't be read. */
	QByteArray uevent(const QString &entry) const;
	QString node(const QString &entry) const;
	/* The folder whose changes announce devices coming and going. */
	QString watched() const { return watched_; }

	/* The value of the first line "key=value" of a uevent text, as UTF-8;
	 * empty without one. */
	static QString ueventValue(const QByteArray &text, const QString &key);

private:
	DeviceFolder(QString listed, QString infoDir, QString devDir, QString watched);
	QString info(const QString &entry, const QString &file) const;

	QString listed_;  /* the folder whose entries are the devices */
	QString infoDir_; /* within an entry: where its descriptor lies */
	QString devDir_;  /* the folder of the nodes; empty: the entry's "dev" */
	QString watched_;
};
