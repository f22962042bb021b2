// Rows that screen tests hand the screens through the scripted core, the
// same in several tests but for their names: a voicemail message and the
// audio assistant's devices.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

/* An unheard, unkept message of 30 s from Bob Tremblay on line 1. */
inline QJsonObject voicemailRow(const QString &id)
{
	return {{"id", id},
		{"line", 1},
		{"from", QJsonObject{{"name", "Bob Tremblay"}, {"number", "5145550102"}}},
		{"received_at", "2026-01-05T09:30:00Z"},
		{"duration_ms", 30000},
		{"read", false},
		{"saved", false}};
}

/* The answer to "audio.setup_devices": one output "out" and one input
 * "mic", each the default and not muted, none chosen yet. */
inline QJsonObject setupDevicesAnswer()
{
	const auto device = [](const QString &name) {
		return QJsonObject{{"driver", "pulse"}, {"name", name}, {"description", "Device " + name},
				   {"default", true}, {"muted", false}};
	};
	return {{"ok", true},
		{"data", QJsonObject{{"outputs", QJsonArray{device("out")}}, {"inputs", QJsonArray{device("mic")}},
				     {"selected", QJsonObject{}}}}};
}
