/*
 * Decides which tone the core should play. reconsider() signals that update() is due; update()
 * works out the wanted tones from the calls, the switch and do-not-disturb, and sends a command
 * when they differ from the two playing flags. The switch starts from a stored preference and
 * later follows the setting.
 */
#include "ringer.h"

#include "donotdisturb.h"
#include "jsonlistmodel.h"

namespace {

const QString ringKey = QStringLiteral("audio.ring");
const QString cachedRingKey = QStringLiteral("cache/audio.ring");

bool isState(const QJsonObject &row, const char *state)
{
	return row.value(QLatin1String("state")).toString() == QLatin1String(state);
}

/* The switch as the last run left it: before the settings moved into
 * the core, the preference "ringtone". */
bool lastSwitch(const CoreLink &link)
{
	// The old preference counts only if it was ever stored and the settings haven't moved yet.
	// Otherwise the cached copy decides, and without one ringing is on.
	if (!link.pref(QStringLiteral("settings/moved"), false).toBool() &&
	    link.pref(QStringLiteral("ringtone")).isValid())
		return link.pref(QStringLiteral("ringtone")).toBool();
	return link.pref(cachedRingKey, true).toBool();
}

} // namespace

Ringer::Ringer(CoreLink &link, const DoNotDisturb &dnd, const QString &ringtonePath)
	: link_(link), dnd_(dnd), ringtonePath_(ringtonePath), enabled_(lastSwitch(link))
{
	connect(&dnd, &DoNotDisturb::changed, this, &Ringer::reconsider);
	link_.watchSettings({ringKey}, [this] { applySetting(); });
}

void Ringer::setEnabled(bool on)
{
	if (on == enabled_)
		return;
	// Set before the setting is sent: when the same value comes back, applySetting() finds no
	// difference and doesn't signal twice. If another value comes back, the switch follows it.
	enabled_ = on;
	link_.setSetting(ringKey, on);
	emit reconsider();
	emit enabledChanged();
}

void Ringer::applySetting()
{
	const bool ring = link_.setting(ringKey, true).toBool();
	// Cached even when the switch stays as it is, because lastSwitch() reads this copy at the next
	// start.
	link_.setPref(cachedRingKey, ring);
	if (ring == enabled_)
		return;
	enabled_ = ring;
	emit reconsider();
	emit enabledChanged();
}

void Ringer::update(const JsonListModel &calls)
{
	bool ringing = false, active = false;
	for (const QJsonObject &row : calls.rows()) {
		ringing = ringing || isState(row, "incoming");
		active = active || isState(row, "outgoing") || isState(row, "early") ||
			 isState(row, "established");
	}

	// An incoming call beside an established one gives the waiting tone, whatever enabled_ says.
	// Once the established one ends, this tone stops and the ringtone may start.
	const bool wait = ringing && active && !dnd_.active();
	if (wait != waitTonePlaying_) {
		waitTonePlaying_ = wait;
		link_.send("audio.wait_tone", {{"on", wait}});
	}
	const bool ring = ringing && !active && enabled_ && !dnd_.active();
	if (ring != ringtonePlaying_) {
		ringtonePlaying_ = ring;
		if (!ring) {
			link_.send("audio.ring", {{"stop", true}});
			return;
		}
		link_.send("audio.ring", {{"file", ringtonePath_}}, [this](const QJsonObject &r) {
			/* The ring device could not ring: the core rang on the
			 * default device instead. */
			const QString failed = r.value("data")
						       .toObject()
						       .value("failed")
						       .toObject()
						       .value("name")
						       .toString();
			if (!failed.isEmpty())
				link_.notice(tr("%1 can't ring: calls ring on the system's default device.")
						     .arg(failed));
		});
	}
}
