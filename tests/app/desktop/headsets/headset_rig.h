// The headsets object over a device folder of the test's own, with a
// recording link and a clock moved by hand.
#pragma once

#include "headsets.h"
#include "manual_clock.h"
#include "recording_link.h"
#include "socket_headset.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

class HeadsetRig
{
public:
	HeadsetRig();

	QString folder() const { return dir_.path() + QStringLiteral("/hidraw"); }

	/* A headset entry in the folder. */
	SocketHeadset &plug(const QString &entry, const QByteArray &descriptor,
			    const QByteArray &uevent = "HID_NAME=Test Headset\nHID_ID=0003:00006993:0000B0A1\n");
	/* Three entries: "a" ("Refused", a Jabra whose node the user may not
	 * open), "b" ("Works", a Poly) and "c", whose node is a folder and no
	 * device; false when the first can't be locked. */
	[[nodiscard]] bool plugRefusedWorkingAndBroken();
	/* Builds and starts the object; the connection of each plugged
	 * headset that opened is accepted. */
	bool start();
	/* Sends one report and waits until the object has logged a line
	 * (every report the tests send changes a button). */
	bool press(SocketHeadset &headset, const QByteArray &report);
	/* Waits until the log holds the line. */
	bool logged(const QString &line);
	QStringList states() const;

	RecordingLink link;
	ManualClock clock;
	std::unique_ptr<Headsets> headsets;

private:
	QTemporaryDir dir_;
	std::vector<std::pair<QString, std::unique_ptr<SocketHeadset>>> plugged_;
};
