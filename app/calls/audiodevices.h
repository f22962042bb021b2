// The audio devices as the screens see them: the lists the core last
// reported, the device chosen for each kind ("source", "player", "alert"),
// the choices remembered in the interface settings file and put back once
// after the start, and the answer to a headset plugged in or pulled out.
// Also the microphone as the system reports it (its mute switch). The
// core owns and switches the devices; this side only asks.
// Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>

class AudioDevices : public QObject
{
	Q_OBJECT

public:
	explicit AudioDevices(CoreLink &link);

	/* {"sources", "players", "selected"}; empty before the first reply. */
	QVariantMap lists() const { return lists_; }
	/* The system's microphone: its "name" and whether it is muted. */
	QVariantMap mic() const { return mic_; }

	/* Asks the core for the lists; the first reply of the run puts the
	 * remembered choices back; then(ok) runs once the lists are
	 * stored. */
	void refresh(std::function<void(bool)> then = {});
	/* Chooses a device for a kind; remembered once the core accepts.
	 * A ring device chosen also remembers the one that rang before it,
	 * where the ring goes back to when the chosen one goes. */
	void select(const QString &kind, const QString &driver,
		    const QString &name);
	/* A device plugged in or pulled out ("audio.device"). */
	void onDevice(const QJsonObject &ev);
	/* A call's microphone could not be opened and the system's default
	 * one records instead ("audio.source_fallback"): told, naming the
	 * microphone now used. */
	void onSourceFallback(const QJsonObject &ev);
	/* Takes a plugged-in device into use for what it offers (microphone,
	 * speaker); always: the core remembers "use" for it. */
	void use(const QVariantMap &dev, bool always);
	/* Declines the waiting device; always: the core remembers "ignore". */
	void skip(const QVariantMap &dev, bool always);
	/* Clears in the core every remembered per-device decision. */
	void forget();
	/* The local tone of one keypad key; an empty level reads the
	 * setting "ui.keypad_tones". */
	void keyTone(const QString &key, const QString &level);
	/* Asks the core for the microphone's state ("audio.mic"). */
	void refreshMic();
	/* Asks the system to unmute the microphone; a refusal is told. */
	void unmuteMic();

signals:
	void changed();
	/* A headset plugged in waits for the user's choice; empty: none
	 * waits any more. */
	void offered(const QVariantMap &dev);
	void micChanged();

private:
	/* A device that may take over a kind from one pulled out. */
	struct Fallback {
		QString driver;
		QString name;         /* empty: the system default */
		QString description;
		bool back;            /* the kind had it before the one pulled out */
	};
	struct Unplug;

	void store(const QJsonObject &data);
	/* Chooses a device for a kind, as select does, with no more to
	 * remember. */
	void apply(const QString &kind, const QString &driver, const QString &name);
	/* Puts the remembered choices back, once per run. */
	void restore();
	/* Sends the choice; done(accepted) once the core answered. */
	void choose(const QString &kind, const QString &driver, const QString &name,
		    std::function<void(bool)> done);
	/* After the device event ev, with the lists of before it: falls
	 * back for each kind ("source", "player", "alert") whose device in
	 * use the lists no longer hold. */
	void fallBack(const QJsonObject &ev, const QVariantMap &before);
	/* The devices that may take kind over from gone, best first: the
	 * device of before, when it is listed; the system's default device;
	 * the system default itself. */
	QList<Fallback> fallbacks(const QString &kind, const QString &gone) const;
	/* Chooses the first of list from i on that the core accepts. */
	void fallBack(const QString &kind, const QList<Fallback> &list, int i,
		      const std::shared_ptr<Unplug> &unplug);
	/* kind is done falling back; tells what the kinds fell back to,
	 * once the last one did. */
	void fellBack(const QString &kind, const std::shared_ptr<Unplug> &unplug);
	/* The ring goes back to the device the user chose once it is
	 * listed again. */
	void ringReturns();
	void offer(const QVariantMap &dev);
	/* Clears the waiting device when it is this one, and tells the
	 * screens. */
	void withdraw(const QString &device);
	/* After the lists came back: selects dev's input and output. */
	void takeIntoUse(const QVariantMap &dev);

	CoreLink &link_;
	QVariantMap lists_;
	QVariantMap mic_;
	QVariantMap offered_;
	bool restored_ = false;
	/* The kinds falling back, not yet answered: a later event finds
	 * them gone still, and leaves them to it. */
	QSet<QString> fallingBack_;
};
