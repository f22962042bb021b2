/*
 * Drives a Headsets object over a temporary device folder filled with SocketHeadset entries.
 * start() builds the object and accepts a connection for each plugged entry it reports ready;
 * states() needs that call first, as headsets is null until then.
 */
#include "headset_rig.h"

#include "descriptors.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>

namespace {
constexpr int waitMs = 5000;
}

HeadsetRig::HeadsetRig()
{
	QDir().mkpath(folder());
}

SocketHeadset &HeadsetRig::plug(const QString &entry, const QByteArray &descriptor,
				const QByteArray &uevent)
{
	// The unique_ptr keeps the returned reference valid when the vector grows.
	plugged_.emplace_back(entry,
			      std::make_unique<SocketHeadset>(folder(), entry, descriptor, uevent));
	return *plugged_.back().second;
}

bool HeadsetRig::plugRefusedWorkingAndBroken()
{
	SocketHeadset &refused = plug(QStringLiteral("a"), descriptors::jabra(), "HID_NAME=Refused\n");
	plug(QStringLiteral("b"), descriptors::poly(), "HID_NAME=Works\n");
	QDir().mkpath(folder() + QStringLiteral("/c/dev"));
	QFile::copy(folder() + QStringLiteral("/b/report_descriptor"),
		    folder() + QStringLiteral("/c/report_descriptor"));
	// Mode 0 shuts out even the owner, but root still gets in unless a NoPermissionOverride is
	// alive.
	return ::chmod(QFile::encodeName(refused.node()).constData(), 0) == 0;
}

bool HeadsetRig::start()
{
	headsets = std::make_unique<Headsets>(link, link, DeviceFolder::folder(folder()), clock);
	headsets->start();
	const QStringList opened = states();
	for (const auto &[entry, headset] : plugged_)
		if (opened.contains(entry + QStringLiteral("=ready")) && !headset->accept())
			return false;
	return true;
}

bool HeadsetRig::press(SocketHeadset &headset, const QByteArray &report)
{
	// Counted before sending, so a line logged at once is not missed.
	const qsizetype before = link.lines.size();
	return headset.send(report) &&
	       QTest::qWaitFor([&] { return link.lines.size() > before; }, waitMs);
}

bool HeadsetRig::logged(const QString &line)
{
	return QTest::qWaitFor([&] { return link.lines.contains(line); }, waitMs);
}

QStringList HeadsetRig::states() const
{
	QStringList out;
	for (const QVariant &d : headsets->devices())
		out << d.toMap().value("id").toString() + "=" + d.toMap().value("state").toString();
	return out;
}
