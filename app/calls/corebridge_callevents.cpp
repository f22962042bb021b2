// The core events of calls, lines, keys, do-not-disturb, forwarding,
// conference and agents, and where the bridge takes each.
#include "corebridge.h"

namespace {

// Maps each core event by name to a small handler that gets the bridge and the event's JSON. Most
// handlers pass the event to the object of its area; those for statistics, display names, remote
// hold and the microphone change the bridge's own state here. registerCallEvents hands the whole
// table to addRoutes. The number below caps the statistics samples kept for each call.
constexpr int statsHistoryMax = 60;

QString text(const QJsonObject &ev, const char *key)
{
	return ev.value(QLatin1String(key)).toString();
}

} // namespace

void CoreBridge::registerCallEvents()
{
	static const EventRow<CoreBridge> table[] = {
		{"call.state",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onCallState(ev); }},
		{"call.stats",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 const QString call = text(ev, "call");
			 // operator[] creates an empty history on a call's first sample.
			 QVariantList &history = b.callStats_[call];
			 history.append(ev.toVariantMap());
			 // The oldest samples go first: the 61st pushes out the first, so a long call keeps
			 // its latest 60.
			 while (history.size() > statsHistoryMax)
				 history.removeFirst();
			 emit b.callStatsChanged(call);
		 }},
		{"call.display",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 const QString call = text(ev, "call");
			 // An update for a call without a row is dropped; otherwise upsert would add a row
			 // holding little more than a name.
			 if (b.calls_.indexOf(call) < 0)
				 return;
			 QJsonObject row{{"call", call}};
			 // Only the fields the event carries go into the row, so an event with just a number
			 // doesn't blank the name.
			 if (ev.contains("name"))
				 row.insert("display_name", ev.value("name"));
			 if (ev.contains("number"))
				 row.insert("display_number", ev.value("number"));
			 b.calls_.upsert(row);
		 }},
		{"call.remote_hold",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 const QString call = text(ev, "call");
			 /* A boolean, or the text "true" or "false". */
			 const QJsonValue hold = ev.value("hold");
			 if (b.calls_.indexOf(call) >= 0)
				 b.calls_.upsert({{"call", call},
						  {"remote_hold",
						   hold.toBool() || hold.toString() == QLatin1String("true")}});
		 }},
		/* The calls' hold and conference flags first, then the
		 * conference itself. */
		{"conference.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshCalls(); }},
		{"conference.changed",
		 [](CoreBridge &b, const QJsonObject &ev) { b.conference_.onChanged(ev); }},
		{"audio.mic",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.mic_ = ev.toVariantMap();
			 // The event's name is routing data, not a property of the microphone.
			 b.mic_.remove("ev");
			 emit b.micChanged();
		 }},
		{"audio.device",
		 [](CoreBridge &b, const QJsonObject &ev) { b.audio_.onDevice(ev); }},
		{"account.state",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onAccountState(ev); }},
		{"keys.state",
		 [](CoreBridge &b, const QJsonObject &ev) { b.lineKeys_.take(ev); }},
		{"agent.changed",
		 [](CoreBridge &b, const QJsonObject &ev) { b.agents_.take(ev); }},
		{"dialog.state",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 /* With a target: a colleague's line, not the user's. */
			 if (!ev.contains("target"))
				 b.elsewhere_.onDialogs(ev);
		 }},
		{"forward.state",
		 [](CoreBridge &b, const QJsonObject &ev) { b.forwarding_.take(ev); }},
	};
	addRoutes(table);
}
