// A headset for the tests: its entry in a device folder (report
// descriptor, uevent) and, as its node, a Unix-domain socket of sequenced
// packets that the test listens on. Each packet the test sends is one
// input report; each lamp report the program writes arrives as one packet.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class SocketHeadset
{
public:
	/* An entry of the folder layout: dir/entry/{report_descriptor,
	 * uevent, dev}; no uevent file when uevent is null. */
	SocketHeadset(const QString &dir, const QString &entry, const QByteArray &descriptor,
		      const QByteArray &uevent = "HID_NAME=Test Headset\nHID_ID=0003:00000B0E:00000001\n");
	/* Any layout: the three paths given. */
	SocketHeadset(const QString &descriptorPath, const QString &ueventPath,
		      const QString &nodePath, const QByteArray &descriptor,
		      const QByteArray &uevent);
	~SocketHeadset();
	SocketHeadset(const SocketHeadset &) = delete;
	SocketHeadset &operator=(const SocketHeadset &) = delete;

	bool listening() const { return listener_ >= 0; }
	QString node() const { return node_; }

	/* Takes the program's connection, waiting for it a bounded while;
	 * false when none came. */
	bool accept();
	bool connected() const { return conn_ >= 0; }
	/* One input report. */
	bool send(const QByteArray &report);
	/* The lamp reports received since the last call. */
	QList<QByteArray> lamps();
	/* Ends the program's connection: it reads end of file. */
	void hangUp();
	/* Stops listening and removes the node: the device is gone. */
	void unplug();

private:
	void listen();

	QString node_;
	int listener_ = -1;
	int conn_ = -1;
};
