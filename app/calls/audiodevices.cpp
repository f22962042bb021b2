#include "audiodevices.h"

#include "corebridge.h"

#include <QJsonArray>

#include <algorithm>

namespace {

const QString sourceKind = QStringLiteral("source");
const QString playerKind = QStringLiteral("player");

/* The kinds that follow a plugged device, with the device's field that
 * names the entry of that kind. */
struct FollowedKind {
	const QString &kind;
	const char *field;
};
const FollowedKind followed[] = {{sourceKind, "input"}, {playerKind, "output"}};

QString listOf(const QString &kind)
{
	return kind == sourceKind ? QStringLiteral("sources") : QStringLiteral("players");
}

QString nameOf(const QVariant &device)
{
	return device.toMap().value("name").toString();
}

QVariantMap choice(const QString &driver, const QString &name)
{
	return {{"driver", driver}, {"name", name}};
}

bool countsAsHeadset(const QJsonObject &ev)
{
	const QString bus = ev.value("bus").toString();
	return ev.value("headset").toBool() || bus == QLatin1String("usb") ||
	       bus == QLatin1String("bluetooth");
}

} // namespace

void AudioDevices::store(const QJsonObject &data)
{
	lists_ = {{"sources", data.value("inputs").toArray().toVariantList()},
		  {"players", data.value("outputs").toArray().toVariantList()},
		  {"selected", data.value("selected").toObject().toVariantMap()}};
	emit bridge_.audioDevicesChanged();
}

void AudioDevices::refresh()
{
	bridge_.send("audio.setup_devices", {}, [this](const QJsonObject &r) {
		store(r.value("data").toObject());
		if (restored_)
			return;
		restored_ = true;
		restore();
	});
}

void AudioDevices::restore()
{
	for (const char *kind : {"source", "player", "alert"}) {
		const QString k = QLatin1String(kind);
		const QVariantMap saved = bridge_.pref("audio/" + k).toMap();
		const QString name = saved.value("name").toString();
		if (name.isEmpty())
			continue;
		/* A choice stored under the system's own name ("uid") is
		 * taken again under the listed one. */
		const QVariantList list = lists_.value(listOf(k)).toList();
		const auto found = std::find_if(list.begin(), list.end(), [&](const QVariant &d) {
			return nameOf(d) == name || d.toMap().value("uid").toString() == name;
		});
		if (found != list.end())
			select(k, saved.value("driver").toString(), nameOf(*found));
	}
}

void AudioDevices::select(const QString &kind, const QString &driver,
			  const QString &name)
{
	QJsonObject device{{"name", name}};
	if (!driver.isEmpty())
		device.insert("driver", driver);
	bridge_.send("audio.select", {{kind, device}},
		     [this, kind, driver, name](const QJsonObject &r) {
			     if (!r.value("ok").toBool()) {
				     emit bridge_.notice(CoreBridge::tr("Audio device unavailable."));
				     return;
			     }
			     bridge_.setPref("audio/" + kind, choice(driver, name));
			     bridge_.send("audio.setup_devices", {},
					  [this](const QJsonObject &lists) {
						  store(lists.value("data").toObject());
					  });
		     });
}

void AudioDevices::reset(const QString &kind)
{
	const QVariantList list = lists_.value(listOf(kind)).toList();
	for (const QVariant &d : list) {
		const QVariantMap entry = d.toMap();
		if (entry.value("default").toBool()) {
			select(kind, entry.value("driver").toString(),
			       entry.value("name").toString());
			return;
		}
	}
}

void AudioDevices::onDevice(const QJsonObject &ev)
{
	const QString action = ev.value("action").toString();
	const QString device = ev.value("device").toString();
	bridge_.log(QStringLiteral("info"),
		    QStringLiteral("audio: %1 %2 (%3)")
			    .arg(action, device, ev.value("description").toString()));
	/* Answered later: what follows still sees the lists of before. */
	refresh();

	if (action == QLatin1String("removed")) {
		withdraw(device);
		if (fallBack(ev))
			emit bridge_.notice(CoreBridge::tr("%1 unplugged: back to the previous device.")
						    .arg(ev.value("description").toString()));
		return;
	}
	if (action != QLatin1String("added") || !countsAsHeadset(ev))
		return;
	const QString decision = ev.value("decision").toString();
	const QString setting =
		bridge_.setting(QStringLiteral("audio.new_device"), QStringLiteral("ask")).toString();
	if (decision == QLatin1String("ignore") ||
	    (decision.isEmpty() && setting == QLatin1String("ignore")))
		return;
	if (decision == QLatin1String("use") || setting == QLatin1String("use"))
		use(ev.toVariantMap(), false);
	else
		offer(ev.toVariantMap());
}

bool AudioDevices::fallBack(const QJsonObject &ev)
{
	const QVariantMap selected = lists_.value("selected").toMap();
	bool acted = false;
	for (const FollowedKind &f : followed) {
		const QString inUse = nameOf(selected.value(f.kind));
		if (inUse.isEmpty() || inUse != ev.value(QLatin1String(f.field)).toString())
			continue;
		const QVariantMap before = bridge_.pref("audio/before_" + f.kind).toMap();
		if (before.value("name").toString().isEmpty())
			reset(f.kind);
		else
			select(f.kind, before.value("driver").toString(),
			       before.value("name").toString());
		acted = true;
	}
	return acted;
}

void AudioDevices::offer(const QVariantMap &dev)
{
	offered_ = dev;
	emit bridge_.audioDeviceOffered(dev);
}

void AudioDevices::withdraw(const QString &device)
{
	if (offered_.isEmpty() || offered_.value("device").toString() != device)
		return;
	offered_.clear();
	emit bridge_.audioDeviceOffered({});
}

void AudioDevices::use(const QVariantMap &dev, bool always)
{
	const QString device = dev.value("device").toString();
	if (always)
		bridge_.send("audio.device_decide", {{"device", device}, {"decision", "use"}});
	withdraw(device);
	bridge_.send("audio.setup_devices", {}, [this, dev](const QJsonObject &r) {
		store(r.value("data").toObject());
		takeIntoUse(dev);
	});
}

void AudioDevices::takeIntoUse(const QVariantMap &dev)
{
	const QVariantMap selected = lists_.value("selected").toMap();
	bool chose = false;
	for (const FollowedKind &f : followed) {
		const QString wanted = dev.value(QLatin1String(f.field)).toString();
		if (wanted.isEmpty())
			continue;
		const QVariantList list = lists_.value(listOf(f.kind)).toList();
		for (const QVariant &d : list) {
			const QVariantMap entry = d.toMap();
			if (entry.value("name").toString() != wanted)
				continue;
			const QVariantMap current = selected.value(f.kind).toMap();
			if (current.value("name").toString() != wanted)
				bridge_.setPref("audio/before_" + f.kind,
						choice(current.value("driver").toString(),
						       current.value("name").toString()));
			select(f.kind, entry.value("driver").toString(), wanted);
			chose = true;
		}
	}
	if (chose)
		emit bridge_.notice(CoreBridge::tr("%1 is used for calls.")
					    .arg(dev.value("description").toString()));
}

void AudioDevices::skip(const QVariantMap &dev, bool always)
{
	if (always)
		bridge_.send("audio.device_decide",
			     {{"device", dev.value("device").toString()}, {"decision", "ignore"}});
	offered_.clear();
	emit bridge_.audioDeviceOffered({});
}

void AudioDevices::forget()
{
	bridge_.send("audio.known", {}, [this](const QJsonObject &r) {
		const QJsonArray known = r.value("data").toObject().value("devices").toArray();
		for (const QJsonValue &d : known)
			bridge_.send("audio.device_decide",
				     {{"device", d.toObject().value("device")}, {"decision", ""}});
	});
}

void AudioDevices::keyTone(const QString &key, const QString &level)
{
	const QString chosen =
		level.isEmpty()
			? bridge_.setting(QStringLiteral("ui.keypad_tones"), QStringLiteral("soft")).toString()
			: level;
	if (chosen == QLatin1String("off"))
		return;
	bridge_.send("audio.key_tone", {{"key", key}, {"level", chosen}});
}
