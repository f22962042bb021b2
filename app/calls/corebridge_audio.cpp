// The audio devices that the core offers.
#include "corebridge.h"

void CoreBridge::onAudioDevice(const QJsonObject &)
{
	/* A device came or went: the lists are asked again. */
	refreshAudioDevices();
}

void CoreBridge::refreshAudioDevices()
{
	send("audio.setup_devices", {}, [this](const QJsonObject &r) {
		audioDevices_ = r.value("data").toObject().toVariantMap();
		emit audioDevicesChanged();
	});
}
