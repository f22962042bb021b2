// The screens' side of the audio devices, handed to AudioDevices, and
// whether incoming calls ring.
#include "corebridge.h"

// Passes each audio-device request of the screens straight on to audio_, and keeps the bridge's
// own ring switch. Turning the switch stores it as a setting and rechecks at once whether a ring
// should sound.
void CoreBridge::refreshAudioDevices()
{
	audio_.refresh();
}

void CoreBridge::selectAudio(const QString &kind, const QString &driver, const QString &name)
{
	audio_.select(kind, driver, name);
}

void CoreBridge::useAudioDevice(const QVariantMap &dev, bool always)
{
	audio_.use(dev, always);
}

void CoreBridge::skipAudioDevice(const QVariantMap &dev, bool always)
{
	audio_.skip(dev, always);
}

void CoreBridge::forgetAudioDevices()
{
	audio_.forget();
}

void CoreBridge::keyTone(const QString &key, const QString &level)
{
	audio_.keyTone(key, level);
}

void CoreBridge::setRingtoneEnabled(bool on)
{
	if (on == ringtoneEnabled_)
		return;
	ringtoneEnabled_ = on;
	setSetting(QStringLiteral("audio.ring"), on);
	// After the new value is stored, so a ring already sounding stops.
	updateRinging();
	emit ringtoneEnabledChanged();
}
