// The buttons' call actions and the lamps that follow the calls.
#include "headsets.h"

#include "headsetlink.h"
#include "hidnode.h"

#include <QJsonObject>
#include <QVariantMap>

#include <array>

namespace {

// Ties a lamp usage to the rule that lights it: sync() evaluates the rules, writeLeds() uses the
// usages to find the lamps a device has.
struct Lamp {
	hid::Usage usage;
	bool (*on)(const Headsets::CallView &);
};

/* In the order a record's lamp map is built. */
const std::array<Lamp, 5> lamps = {{
	{hid::ledOffHook, [](const Headsets::CallView &v) { return v.anyLive; }},
	{hid::ledRing, [](const Headsets::CallView &v) { return !v.incoming.isEmpty(); }},
	{hid::ringer, [](const Headsets::CallView &v) { return !v.incoming.isEmpty(); }},
	{hid::ledMute, [](const Headsets::CallView &v) { return v.muted; }},
	{hid::ledHold, [](const Headsets::CallView &v) { return v.allHeld; }},
}};

QString nameOf(hid::Usage u)
{
	return QString::fromStdString(hid::usageName(u));
}

/* The relative flag of the last input field whose first usage is u. */
bool isRelative(const hid::Descriptor &d, hid::Usage u)
{
	// front() is valid below because the parser makes no field without usages.
	bool relative = false;
	for (const hid::Field &f : d.inputs)
		if (f.usages.front() == u)
			relative = f.isRelative;
	return relative;
}

} // namespace

void Headsets::onReport(Device &record, const hid::Values &values)
{
	for (const auto &[usage, value] : values) {
		const auto last = record.lastValues.find(usage);
		const bool known = last != record.lastValues.end();
		const int previous = known ? last->second : 0;
		record.lastValues[usage] = value;
		// Only changes go on. A usage seen for the first time counts as changed unless it is 0, so
		// a first report with all buttons released triggers nothing.
		if (known ? previous != value : value != 0)
			onInput(record, usage, value, previous, isRelative(record.descriptor, usage));
	}
}

void Headsets::onInput(Device &record, hid::Usage usage, int value, int previous, bool relative)
{
	if (usage != hid::hookSwitch && usage != hid::flash && usage != hid::phoneMute)
		return;
	// Logged and probed even with the buttons switched off; the setting stops only the call
	// actions.
	log(QStringLiteral("%1 %2 = %3").arg(record.id, nameOf(usage)).arg(value));
	link_.probe(QStringLiteral("headset"), {{QStringLiteral("device"), record.id},
						{QStringLiteral("usage"), nameOf(usage)},
						{QStringLiteral("value"), value}});
	if (!buttonsEnabled_)
		return;
	// An absolute button is pressed on the step from 0 to 1, not on the way back; for a relative
	// one the previous value does not matter.
	const bool press = value >= 1 && (relative || previous < 1);
	if (usage == hid::phoneMute && press)
		onMute();
	else if (usage == hid::flash && press)
		onFlash();
	else if (usage == hid::hookSwitch && !relative)
		onHook(value >= 1, false); /* follows the switch both ways */
	else if (usage == hid::hookSwitch && value >= 1)
		onHook(false, true); /* a hook button toggles */
}

Headsets::CallView Headsets::view() const
{
	CallView v;
	// Cleared by an unmuted established call. v.muted also requires an established call, so an
	// empty list does not read as muted.
	bool allMuted = true;
	for (const QJsonObject &row : link_.callRows()) {
		const QString call = row.value(QLatin1String("call")).toString();
		const QString state = row.value(QLatin1String("state")).toString();
		if (state == QLatin1String("incoming")) {
			if (v.incoming.isEmpty())
				v.incoming = call;
			continue;
		}
		if (state == QLatin1String("ended"))
			continue;
		v.live << call;
		if (row.value(QLatin1String("on_hold")).toBool()) {
			v.held << call;
		} else if (state == QLatin1String("established")) {
			v.established << call;
			allMuted = allMuted && row.value(QLatin1String("muted")).toBool();
		}
	}
	v.anyLive = !v.live.isEmpty();
	v.muted = !v.established.isEmpty() && allMuted;
	// One held call beside one still being set up gives sizes 1 and 2, so the hold lamp stays
	// dark.
	v.allHeld = v.established.isEmpty() && !v.held.isEmpty() && v.held.size() == v.live.size();
	return v;
}

void Headsets::onHook(bool offHook, bool toggle)
{
	const CallView v = view();
	// A toggling button asks for the opposite of the present: with a live call it hangs up, with
	// only a ringing one it answers.
	const bool wanted = toggle ? !v.anyLive : offHook;
	if (wanted && !v.anyLive && !v.incoming.isEmpty()) {
		log(QStringLiteral("answer %1").arg(v.incoming));
		link_.answer(v.incoming);
	} else if (!wanted && v.anyLive) {
		hangupCurrent(v);
	}
	/* An incoming call is not declined by going on-hook. */
	if (wanted != v.anyLive)
		ledTimer_->start();
}

void Headsets::hangupCurrent(const CallView &v)
{
	// Established calls come first, then live ones neither held nor established, then the first
	// held call. With one established and one held, only the established one is hung up; two
	// established calls end as a conference.
	QStringList calls = v.established;
	if (calls.isEmpty())
		for (const QString &call : v.live)
			if (!v.held.contains(call))
				calls << call;
	if (calls.isEmpty() && !v.held.isEmpty())
		calls << v.held.first();
	if (calls.size() == 1) {
		log(QStringLiteral("hang up %1").arg(calls.first()));
		link_.hangup(calls.first());
	} else if (calls.size() > 1) {
		log(QStringLiteral("end conference"));
		link_.endConference();
	}
}

void Headsets::onMute()
{
	const CallView v = view();
	// There is nothing to mute, but the timer still rewrites the lamps from the calls, whatever
	// the headset did with its own.
	if (v.established.isEmpty()) {
		ledTimer_->start();
		return;
	}
	log(QStringLiteral("mute %1").arg(v.muted ? QStringLiteral("off") : QStringLiteral("on")));
	// v.muted holds only when all established calls are muted, so with one of two muted this press
	// mutes both and the next unmutes both.
	for (const QString &call : v.established)
		link_.setMute(call, !v.muted);
}

void Headsets::onFlash()
{
	// A waiting call comes first, then held calls, then putting the one established call on hold.
	// Nothing happens for a ringing call alone, for several held calls with none established, or
	// for several established with none held.
	const CallView v = view();
	if (!v.incoming.isEmpty() && v.anyLive) {
		log(QStringLiteral("answer waiting %1").arg(v.incoming));
		link_.answer(v.incoming);
	} else if (!v.held.isEmpty()) {
		if (!v.established.isEmpty()) {
			log(QStringLiteral("swap to %1").arg(v.held.first()));
			link_.setHold(v.held.first(), false);
		} else if (v.held.size() == 1) {
			link_.setHold(v.held.first(), false);
		}
	} else if (v.established.size() == 1) {
		link_.setHold(v.established.first(), true);
	}
}

void Headsets::sync(bool force)
{
	if (!buttonsEnabled_)
		return;
	const CallView v = view();
	hid::Indicators request;
	for (const Lamp &lamp : lamps)
		request[lamp.usage] = lamp.on(v);
	for (auto &[id, record] : table_)
		writeLeds(*record, request, force);
}

void Headsets::writeLeds(Device &record, const hid::Indicators &request, bool force)
{
	if (!record.isOpen())
		return;
	hid::Indicators map;
	for (const Lamp &lamp : lamps)
		if (record.descriptor.hasOutput(lamp.usage)) {
			// A lamp missing from the request counts as off, which is how an empty request darkens
			// the device.
			const auto it = request.find(lamp.usage);
			map[lamp.usage] = it != request.end() && it->second;
		}
	if (map.empty())
		return;
	// open() clears ledsSent, so a reopened device gets its lamps even if they equal the last ones
	// sent.
	if (!force && record.ledsSent && map == record.lastLeds)
		return;
	sendLeds(record, map);
	record.lastLeds = map;
	record.ledsSent = true;
	QVariantMap leds;
	for (const auto &[usage, on] : map)
		leds.insert(nameOf(usage), on);
	link_.probe(QStringLiteral("headset-leds"),
		    {{QStringLiteral("device"), record.id}, {QStringLiteral("leds"), leds}});
}

void Headsets::sendLeds(Device &record, const hid::Indicators &lamps)
{
	for (const hid::Report &report : hid::encodeOutputs(record.descriptor, lamps)) {
		const QByteArray bytes(reinterpret_cast<const char *>(report.data()),
				       qsizetype(report.size()));
		// A failed write is logged and the remaining reports are still tried.
		if (const int error = hidnode::write(record.fd, bytes))
			log(QStringLiteral("%1 write: %2")
				    .arg(record.id, hidnode::errorText(error)));
	}
}
