// The tones of calls coming in: the ringtone while a call rings and none is
// up, the call-waiting tone while one rings beside a call that is up,
// neither while do-not-disturb is in force; and the user's switch for the
// ringtone (the setting "audio.ring", kept in the preferences for the next
// start). The core plays them. Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>

class DoNotDisturb;
class JsonListModel;

class Ringer : public QObject
{
	Q_OBJECT

public:
	/* ringtonePath: the ringtone's file; dnd: whether calls may ring. */
	Ringer(CoreLink &link, const DoNotDisturb &dnd, const QString &ringtonePath);

	bool enabled() const { return enabled_; }
	/* The user's switch: asks the core to keep it. */
	void setEnabled(bool on);
	/* Starts or stops the tones for the calls as they are now. */
	void update(const JsonListModel &calls);

signals:
	void enabledChanged();
	/* The tones may have to change (the switch or do-not-disturb). */
	void reconsider();

private:
	/* The setting "audio.ring" as the core resolved it. */
	void applySetting();

	CoreLink &link_;
	const DoNotDisturb &dnd_;
	const QString ringtonePath_;
	bool enabled_;
	bool ringtonePlaying_ = false;
	bool waitTonePlaying_ = false;
};
