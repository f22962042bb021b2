// Step 2 of the audio assistant: every input is listened to at once, the
// one that hears the user is chosen unless the user picked one, a hint
// shows after 10 s without a voice, and a muted input can be unmuted.
#include "audiosetup.h"

#include <QJsonArray>

#include <algorithm>

double AudioAssistant::levelOf(double db)
{
	return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}

void AudioAssistant::chooseInput(int index)
{
	if (index < 0 || index >= inputs_.size())
		return;
	inputChosen_ = true;
	inputIndex_ = index;
	emit inputsChanged();
}

void AudioAssistant::unmute(int index)
{
	if (index < 0 || index >= inputs_.size())
		return;
	/* The re-read list carries the system's mute state, refused or not. */
	link_.send("audio.unmute", {{"name", inputs_.at(index).toMap().value("name").toString()}},
		   [this](const QJsonObject &) { refreshDevices(false); });
}

void AudioAssistant::startMics()
{
	QJsonArray devices;
	for (const QVariant &entry : std::as_const(inputs_)) {
		const QVariantMap input = entry.toMap();
		devices.append(QJsonObject{{"driver", input.value("driver").toString()},
					   {"name", input.value("name").toString()}});
	}
	if (!devices.isEmpty())
		link_.send("audio.mic_monitor", {{"devices", devices}});
}

void AudioAssistant::stopMics()
{
	micHintTimer_.stop();
	refreshTimer_.stop();
	link_.send("audio.mic_monitor", {{"stop", true}});
}

void AudioAssistant::onLevels(const QJsonObject &ev)
{
	if (!open_ || step_ != 2)
		return;
	bool voiceSeen = false;
	const QJsonArray devices = ev.value("devices").toArray();
	for (const QJsonValue &value : devices) {
		const QVariantMap d = value.toObject().toVariantMap();
		for (QVariant &entry : inputs_) {
			QVariantMap e = entry.toMap();
			if (e.value("name") != d.value("name") || e.value("driver") != d.value("driver"))
				continue;
			e.insert("level", levelOf(d.value("level_db").toDouble()));
			e.insert("voice", d.value("voice"));
			e.insert("silent", d.value("silent"));
			e.insert("error", d.value("error"));
			if (d.value("voice").toBool()) {
				e.insert("heard", true);
				e.insert("voiceTicks", e.value("voiceTicks").toInt() + 1);
				voiceSeen = true;
			}
			entry = e;
		}
	}
	if (voiceSeen) {
		micHint_ = false;
		micHintTimer_.start();
	}
	pickInput();
	emit inputsChanged();
}

void AudioAssistant::pickInput()
{
	if (inputChosen_ || inputs_.isEmpty())
		return;
	int best = -1;
	int bestTicks = 0;
	for (int i = 0; i < inputs_.size(); i++) {
		const QVariantMap e = inputs_.at(i).toMap();
		if (!e.value("heard").toBool())
			continue;
		if (e.value("default").toBool()) {
			best = i;
			break;
		}
		const int ticks = e.value("voiceTicks").toInt();
		if (ticks > bestTicks) {
			best = i;
			bestTicks = ticks;
		}
	}
	if (best >= 0)
		inputIndex_ = best;
}
