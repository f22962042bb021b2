#include "audiodevices.h"

#include <QJsonArray>

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

const QString sourceKind = QStringLiteral("source");
const QString playerKind = QStringLiteral("player");
const QString alertKind = QStringLiteral("alert");
/* The ring device the user chose, while the ring falls back from it. */
const QString ringAwayKey = QStringLiteral("audio/ring_away");

/* The kinds that follow a plugged device, with the device's field that
 * names the entry of that kind. */
struct FollowedKind {
	const QString &kind;
	const char *field;
};
const FollowedKind followed[] = {{sourceKind, "input"}, {playerKind, "output"}};
/* The kinds that fall back when their device goes: those, and the ring,
 * so that a call coming in always rings somewhere. */
const FollowedKind fallingBack[] = {
	{sourceKind, "input"}, {playerKind, "output"}, {alertKind, "output"}};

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

/* The entry of kind in lists named so, or whose system name ("uid") it
 * is (a choice stored under the system's own name); empty when none. */
QVariantMap entryOf(const QVariantMap &lists, const QString &kind, const QString &name)
{
	if (name.isEmpty())
		return {};
	const QVariantList list = lists.value(listOf(kind)).toList();
	const auto found = std::find_if(list.begin(), list.end(), [&](const QVariant &d) {
		return nameOf(d) == name || d.toMap().value("uid").toString() == name;
	});
	return found == list.end() ? QVariantMap() : found->toMap();
}

/* What the user reads for an entry: its description, else its name. */
QString descriptionOf(const QVariantMap &entry)
{
	const QString d = entry.value("description").toString();
	return d.isEmpty() ? nameOf(entry) : d;
}

/* The first entry of kind in lists that is the system's default device,
 * other than the one named except; empty when none. */
QVariantMap defaultEntryOf(const QVariantMap &lists, const QString &kind,
			   const QString &except = {})
{
	for (const QVariant &d : lists.value(listOf(kind)).toList())
		if (nameOf(d) != except && d.toMap().value("default").toBool())
			return d.toMap();
	return {};
}

bool countsAsHeadset(const QJsonObject &ev)
{
	const QString bus = ev.value("bus").toString();
	return ev.value("headset").toBool() || bus == QLatin1String("usb") ||
	       bus == QLatin1String("bluetooth");
}

} // namespace

/* One device pulled out while in use: the kinds still falling back. */
struct AudioDevices::Unplug {
	QString description;
	int pending = 0;
	bool failed = false;  /* some kind has nothing the core accepts */
	bool calls = false;   /* the player or the source fell back */
	bool callsBack = true; /* each of them has its device of before again */
	bool callsChosen = false;
	QString callsNow;     /* what the player (else the source) uses now */
	bool ring = false;    /* the ring fell back */
	bool ringBack = true;
	QString ringNow;      /* where calls ring now; empty: the default */
};

AudioDevices::AudioDevices(CoreLink &link) : link_(link)
{
	static const EventRow<AudioDevices> events[] = {
		{"audio.mic",
		 [](AudioDevices &a, const QJsonObject &ev) {
			 a.mic_ = ev.toVariantMap();
			 a.mic_.remove("ev");
			 emit a.micChanged();
		 }},
		{"audio.device", [](AudioDevices &a, const QJsonObject &ev) { a.onDevice(ev); }},
		{"audio.source_fallback",
		 [](AudioDevices &a, const QJsonObject &ev) { a.onSourceFallback(ev); }},
	};
	routeEvents(link_, *this, events);
}

void AudioDevices::refreshMic()
{
	link_.send("audio.mic", {}, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			return;
		mic_ = r.value("data").toObject().toVariantMap();
		emit micChanged();
	});
}

void AudioDevices::unmuteMic()
{
	const QString name = mic_.value("name").toString();
	if (name.isEmpty())
		return;
	link_.send(QStringLiteral("audio.unmute"), {{"name", name}}, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			link_.notice(tr("The system didn't let Sulvan Ilo unmute the microphone. Use the mute key on the keyboard or the headset, or the system's sound settings."));
	});
}

void AudioDevices::store(const QJsonObject &data)
{
	lists_ = {{"sources", data.value("inputs").toArray().toVariantList()},
		  {"players", data.value("outputs").toArray().toVariantList()},
		  {"selected", data.value("selected").toObject().toVariantMap()}};
	emit changed();
}

void AudioDevices::refresh(std::function<void(bool)> then)
{
	link_.send("audio.setup_devices", {}, [this, then](const QJsonObject &r) {
		store(r.value("data").toObject());
		if (!restored_) {
			restored_ = true;
			restore();
		}
		if (then)
			then(r.value("ok").toBool());
	});
}

void AudioDevices::restore()
{
	for (const char *kind : {"source", "player", "alert"}) {
		const QString k = QLatin1String(kind);
		const QVariantMap saved = link_.pref("audio/" + k).toMap();
		/* A choice stored under the system's own name is taken again
		 * under the listed one. */
		const QVariantMap found = entryOf(lists_, k, saved.value("name").toString());
		if (!found.isEmpty())
			apply(k, saved.value("driver").toString(), nameOf(found));
	}
}

void AudioDevices::select(const QString &kind, const QString &driver,
			  const QString &name)
{
	if (kind != alertKind) {
		apply(kind, driver, name);
		return;
	}
	/* The user's own choice: none to return to. */
	link_.removePref(ringAwayKey);
	/* The device that rang until now is where the ring goes back to
	 * when the chosen one goes. */
	const QVariantMap was = lists_.value("selected").toMap().value(alertKind).toMap();
	choose(kind, driver, name, [this, was, name](bool accepted) {
		if (!accepted) {
			link_.notice(tr("Audio device unavailable."));
			return;
		}
		if (nameOf(was) != name)
			link_.setPref("audio/before_alert",
				      choice(was.value("driver").toString(), nameOf(was)));
	});
}

void AudioDevices::apply(const QString &kind, const QString &driver,
			 const QString &name)
{
	choose(kind, driver, name, [this](bool accepted) {
		if (!accepted)
			link_.notice(tr("Audio device unavailable."));
	});
}

void AudioDevices::choose(const QString &kind, const QString &driver,
			  const QString &name, std::function<void(bool)> done)
{
	QJsonObject device{{"name", name}};
	if (!driver.isEmpty())
		device.insert("driver", driver);
	link_.send("audio.select", {{kind, device}},
		     [this, kind, driver, name, done](const QJsonObject &r) {
			     if (!r.value("ok").toBool()) {
				     done(false);
				     return;
			     }
			     link_.setPref("audio/" + kind, choice(driver, name));
			     link_.send("audio.setup_devices", {},
					  [this](const QJsonObject &lists) {
						  store(lists.value("data").toObject());
					  });
			     done(true);
		     });
}

void AudioDevices::onDevice(const QJsonObject &ev)
{
	const QString action = ev.value("action").toString();
	const QString device = ev.value("device").toString();
	link_.log(QStringLiteral("info"),
		    QStringLiteral("audio: %1 %2 (%3)")
			    .arg(action, device, ev.value("description").toString()));
	if (action == QLatin1String("removed"))
		withdraw(device);
	/* Answered later: what follows still sees the lists of before.
	 * Once they come, a device in use that they no longer list has gone
	 * (pulled out, or one direction of it first). */
	const QVariantMap before = lists_;
	refresh([this, ev, before](bool ok) {
		if (!ok)
			return;
		fallBack(ev, before);
		ringReturns();
	});
	if (action != QLatin1String("added") || !countsAsHeadset(ev))
		return;
	const QString decision = ev.value("decision").toString();
	const QString setting =
		link_.setting(QStringLiteral("audio.new_device"), QStringLiteral("ask")).toString();
	if (decision == QLatin1String("ignore") ||
	    (decision.isEmpty() && setting == QLatin1String("ignore")))
		return;
	if (decision == QLatin1String("use") || setting == QLatin1String("use"))
		use(ev.toVariantMap(), false);
	else
		offer(ev.toVariantMap());
}

void AudioDevices::onSourceFallback(const QJsonObject &ev)
{
	const QString name = ev.value("name").toString();
	/* Named as the lists of before knew it: the one that failed may be
	 * gone from the next ones. */
	const QVariantMap was = entryOf(lists_, sourceKind, name);
	const QString failed = was.isEmpty() ? name : descriptionOf(was);
	refresh([this, failed](bool) {
		const QVariantMap now = defaultEntryOf(lists_, sourceKind);
		link_.notice(now.isEmpty()
				     ? tr("%1 can't record: the call uses the system's default microphone.")
					       .arg(failed)
				     : tr("%1 can't record: the call uses %2.")
					       .arg(failed, descriptionOf(now)));
	});
}

void AudioDevices::fallBack(const QJsonObject &ev, const QVariantMap &before)
{
	const QVariantMap selected = lists_.value("selected").toMap();
	const bool removed = ev.value("action").toString() == QLatin1String("removed");
	/* One notice per device gone: the event's own devices are told by
	 * its name; another that went with them (the other direction of a
	 * headset, told apart) by its own. A device that changed (one of
	 * its directions gone first) is told for what went of it. */
	std::vector<std::shared_ptr<Unplug>> unplugs;
	std::vector<std::tuple<QString, QString, std::shared_ptr<Unplug>>> gone;
	for (const FollowedKind &f : fallingBack) {
		const QString inUse = nameOf(selected.value(f.kind));
		const QString own = ev.value(QLatin1String(f.field)).toString();
		const QVariantMap was = entryOf(before, f.kind, inUse);
		if (inUse.isEmpty() || fallingBack_.contains(f.kind) ||
		    !entryOf(lists_, f.kind, inUse).isEmpty() || (was.isEmpty() && inUse != own))
			continue;
		const QString description = inUse == own || !removed || was.isEmpty()
						    ? ev.value("description").toString()
						    : descriptionOf(was);
		auto same = std::find_if(unplugs.begin(), unplugs.end(), [&](const auto &u) {
			return u->description == description;
		});
		if (same == unplugs.end()) {
			unplugs.push_back(std::make_shared<Unplug>());
			unplugs.back()->description = description;
			same = unplugs.end() - 1;
		}
		const std::shared_ptr<Unplug> unplug = *same;
		++unplug->pending;
		fallingBack_.insert(f.kind);
		/* The ring's fallback lasts while the device chosen is away. */
		if (f.kind == alertKind && link_.pref(ringAwayKey).toMap().isEmpty())
			link_.setPref(ringAwayKey,
				      choice(selected.value(f.kind).toMap().value("driver").toString(),
					     inUse));
		gone.emplace_back(f.kind, inUse, unplug);
	}
	for (const auto &[kind, device, unplug] : gone)
		fallBack(kind, fallbacks(kind, device), 0, unplug);
}

void AudioDevices::ringReturns()
{
	const QVariantMap away = link_.pref(ringAwayKey).toMap();
	const QString name = nameOf(away);
	if (name.isEmpty() || entryOf(lists_, alertKind, name).isEmpty() ||
	    fallingBack_.contains(alertKind))
		return;
	const QString selectedName = nameOf(lists_.value("selected").toMap().value(alertKind));
	if (selectedName == name) {
		link_.removePref(ringAwayKey);
		return;
	}
	choose(alertKind, away.value("driver").toString(), name, [this, name](bool accepted) {
		if (accepted && nameOf(link_.pref(ringAwayKey)) == name)
			link_.removePref(ringAwayKey);
	});
}

QList<AudioDevices::Fallback> AudioDevices::fallbacks(const QString &kind,
							const QString &gone) const
{
	const QVariantMap before = link_.pref("audio/before_" + kind).toMap();
	const QString beforeName = before.value("name").toString();
	QVariantMap beforeEntry = entryOf(lists_, kind, beforeName);
	if (nameOf(beforeEntry) == gone)
		beforeEntry.clear();
	const QVariantMap defaultEntry = defaultEntryOf(lists_, kind, gone);

	QList<Fallback> list;
	if (!beforeEntry.isEmpty())
		list.append({before.value("driver").toString(), nameOf(beforeEntry),
			     descriptionOf(beforeEntry), true});
	if (!defaultEntry.isEmpty() && defaultEntry != beforeEntry)
		list.append({defaultEntry.value("driver").toString(), nameOf(defaultEntry),
			     descriptionOf(defaultEntry), beforeName.isEmpty()});
	list.append({QString(), QString(), QString(), beforeName.isEmpty()});
	return list;
}

void AudioDevices::fallBack(const QString &kind, const QList<Fallback> &list, int i,
			    const std::shared_ptr<Unplug> &unplug)
{
	if (i == list.size()) {
		unplug->failed = true;
		fellBack(kind, unplug);
		return;
	}
	const Fallback f = list.at(i);
	choose(kind, f.driver, f.name, [this, kind, list, i, unplug, f](bool accepted) {
		if (!accepted) {
			fallBack(kind, list, i + 1, unplug);
			return;
		}
		if (kind == alertKind) {
			unplug->ring = true;
			unplug->ringBack = f.back;
			unplug->ringNow = f.description;
		} else {
			unplug->calls = true;
			unplug->callsBack &= f.back;
			/* What is heard tells the most. */
			if (kind == playerKind || !unplug->callsChosen) {
				unplug->callsNow = f.description;
				unplug->callsChosen = true;
			}
		}
		fellBack(kind, unplug);
	});
}

void AudioDevices::fellBack(const QString &kind, const std::shared_ptr<Unplug> &unplug)
{
	fallingBack_.remove(kind);
	if (--unplug->pending > 0)
		return;
	const QString &gone = unplug->description;
	const QString defaultDevice = tr("the system's default device");
	const auto named = [&](const QString &description) {
		return description.isEmpty() ? defaultDevice : description;
	};
	if (unplug->failed)
		link_.notice(tr("Audio device unavailable."));
	else if (unplug->calls && unplug->callsBack && !unplug->ring)
		link_.notice(tr("%1 unplugged: back to the previous device.").arg(gone));
	else if (unplug->calls && unplug->callsBack && unplug->ringBack)
		link_.notice(tr("%1 unplugged: back to the previous device; calls ring on %2.")
				     .arg(gone, named(unplug->ringNow)));
	else if (!unplug->calls)
		/* Calls ring where the user least expects to look: always
		 * named. */
		link_.notice(unplug->ringNow.isEmpty()
				     ? tr("%1 unplugged: calls now ring on the system's default device.").arg(gone)
				     : tr("%1 unplugged: calls now ring on %2.").arg(gone, unplug->ringNow));
	else if (unplug->ring && unplug->ringNow != unplug->callsNow)
		link_.notice(tr("%1 unplugged: calls now use %2 and ring on %3.")
				     .arg(gone, named(unplug->callsNow), named(unplug->ringNow)));
	else if (unplug->ring)
		link_.notice(tr("%1 unplugged: calls now use and ring on %2.")
				     .arg(gone, named(unplug->callsNow)));
	else if (unplug->callsNow.isEmpty())
		link_.notice(tr("%1 unplugged: calls now use the system's default device.").arg(gone));
	else
		link_.notice(tr("%1 unplugged: calls now use %2.").arg(gone, unplug->callsNow));
}

void AudioDevices::offer(const QVariantMap &dev)
{
	offered_ = dev;
	emit offered(dev);
}

void AudioDevices::withdraw(const QString &device)
{
	if (offered_.isEmpty() || offered_.value("device").toString() != device)
		return;
	offered_.clear();
	emit offered({});
}

void AudioDevices::use(const QVariantMap &dev, bool always)
{
	const QString device = dev.value("device").toString();
	if (always)
		link_.send("audio.device_decide", {{"device", device}, {"decision", "use"}});
	withdraw(device);
	link_.send("audio.setup_devices", {}, [this, dev](const QJsonObject &r) {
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
			const QString driver = entry.value("driver").toString();
			/* Already in use (a device told again when one of its
			 * directions went): nothing to ask the core, whose
			 * answer could only come after the device went too
			 * and tell a refusal that isn't so. */
			if (current.value("name").toString() == wanted) {
				link_.setPref("audio/" + f.kind, choice(driver, wanted));
				continue;
			}
			link_.setPref("audio/before_" + f.kind,
					choice(current.value("driver").toString(),
					       current.value("name").toString()));
			chose = true;
			select(f.kind, driver, wanted);
		}
	}
	if (chose)
		link_.notice(tr("%1 is used for calls.")
					    .arg(dev.value("description").toString()));
}

void AudioDevices::skip(const QVariantMap &dev, bool always)
{
	if (always)
		link_.send("audio.device_decide",
			     {{"device", dev.value("device").toString()}, {"decision", "ignore"}});
	offered_.clear();
	emit offered({});
}

void AudioDevices::forget()
{
	link_.send("audio.known", {}, [this](const QJsonObject &r) {
		const QJsonArray known = r.value("data").toObject().value("devices").toArray();
		for (const QJsonValue &d : known)
			link_.send("audio.device_decide",
				     {{"device", d.toObject().value("device")}, {"decision", ""}});
	});
}

void AudioDevices::keyTone(const QString &key, const QString &level)
{
	const QString chosen =
		level.isEmpty()
			? link_.setting(QStringLiteral("ui.keypad_tones"), QStringLiteral("soft")).toString()
			: level;
	if (chosen == QLatin1String("off"))
		return;
	link_.send("audio.key_tone", {{"key", key}, {"level", chosen}});
}
