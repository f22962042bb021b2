// The audio set-up assistant, which the screens see as "AudioSetup": a
// four-step walk through the output for calls and the ring (a ring test on
// each output until one is heard), the microphone (the live levels of every
// input at once, the one that hears the user chosen), a voice test that
// records the user and plays it back, and a summary. The window shows its
// properties and calls its methods; the core does the sound. It is offered
// once per interface settings file ("audio/assistant_offered"), follows
// the devices plugged in or pulled out while it is open, and closes when a
// call starts. Interface thread only.
//
// The steps' own operations live beside this file: the ring test in
// audiosetup_ring.cpp, the microphones in audiosetup_mics.cpp and the voice
// test in audiosetup_voice.cpp.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

class AudioDevices;
class Calls;

class AudioAssistant : public QObject
{
	Q_OBJECT
	Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
	Q_PROPERTY(int step READ step NOTIFY stepChanged)
	Q_PROPERTY(bool offered READ offered NOTIFY openChanged)
	Q_PROPERTY(QVariantList outputs READ outputs NOTIFY devicesChanged)
	Q_PROPERTY(int outputIndex READ outputIndex NOTIFY ringChanged)
	Q_PROPERTY(QString ringState READ ringState NOTIFY ringChanged)
	Q_PROPERTY(bool noOutputHeard READ noOutputHeard NOTIFY ringChanged)
	Q_PROPERTY(bool ringHeard READ ringHeard NOTIFY ringChanged)
	Q_PROPERTY(QVariantList inputs READ inputs NOTIFY inputsChanged)
	Q_PROPERTY(int inputIndex READ inputIndex NOTIFY inputsChanged)
	Q_PROPERTY(bool anyMuted READ anyMuted NOTIFY inputsChanged)
	Q_PROPERTY(bool micHint READ micHint NOTIFY inputsChanged)
	Q_PROPERTY(QString voicePhase READ voicePhase NOTIFY voiceChanged)
	Q_PROPERTY(QString voiceError READ voiceError NOTIFY voiceChanged)
	Q_PROPERTY(bool voiceHeard READ voiceHeard NOTIFY voiceChanged)
	Q_PROPERTY(QVariantList liveLevels READ liveLevels NOTIFY levelsChanged)
	Q_PROPERTY(QVariantList peaks READ peaks NOTIFY voiceChanged)
	Q_PROPERTY(int durationMs READ durationMs NOTIFY voiceChanged)

public:
	/* The longest ring test, the newest live levels kept, the quiet
	 * time before the microphone hint and the device re-read of step 2.
	 * The timers carry these names as object names. */
	static constexpr int ringMs = 120000;
	static constexpr int maxLiveLevels = 160;
	static constexpr int micHintMs = 10000;
	static constexpr int refreshMs = 2000;

	/* devices applies the choices; calls tells when a call starts;
	 * ringtone is the file the ring test plays. */
	AudioAssistant(CoreLink &link, AudioDevices &devices, Calls &calls,
		       const QString &ringtone);

	bool isOpen() const { return open_; }
	int step() const { return step_; }
	bool offered() const { return offered_; }
	QVariantList outputs() const { return outputs_; }
	int outputIndex() const { return outputIndex_; }
	QString ringState() const { return ringState_; }
	bool noOutputHeard() const { return noOutputHeard_; }
	/* The user heard the ring on the current output. */
	bool ringHeard() const { return ringHeard_; }
	QVariantList inputs() const { return inputs_; }
	int inputIndex() const { return inputIndex_; }
	bool anyMuted() const;
	bool micHint() const { return micHint_; }
	QString voicePhase() const { return voicePhase_; }
	QString voiceError() const { return voiceError_; }
	bool voiceHeard() const { return voiceHeard_; }
	QVariantList liveLevels() const { return liveLevels_; }
	QVariantList peaks() const { return peaks_; }
	int durationMs() const { return durationMs_; }

	/* Opening and closing, and the steps. */
	Q_INVOKABLE void offerIfDue();
	Q_INVOKABLE void start();
	Q_INVOKABLE void later();
	Q_INVOKABLE void close();
	/* Step 1: the ring test (audiosetup_ring.cpp). */
	Q_INVOKABLE void startRing();
	Q_INVOKABLE void toggleRing();
	Q_INVOKABLE void silence();
	Q_INVOKABLE void answerRing(bool heard);
	Q_INVOKABLE void chooseOutput(int index);
	/* Step 2: the microphones (audiosetup_mics.cpp). */
	Q_INVOKABLE void chooseInput(int index);
	Q_INVOKABLE void unmute(int index);
	/* Step 3: the voice test (audiosetup_voice.cpp). */
	Q_INVOKABLE void replay();
	Q_INVOKABLE void restartVoice();
	Q_INVOKABLE void next();
	Q_INVOKABLE void back();
	/* The display names of the current output and input; empty when none. */
	Q_INVOKABLE QString outputName() const;
	Q_INVOKABLE QString inputName() const;

	/* The level of a report in dB as the window's bar: -60 dB and below
	 * 0, 0 dB and above 1, linear between. */
	static double levelOf(double db);
	/* The first map whose "default" is true, else 0; -1 when empty. */
	static int defaultIndex(const QVariantList &list);

signals:
	void openChanged();
	void stepChanged();
	void devicesChanged();
	void ringChanged();
	void inputsChanged();
	void voiceChanged();
	void levelsChanged();
	void playbackStarted(int durationMs);

private:
	void openAt(bool offered);
	/* Ends the current step's activity and hides the assistant. */
	void shut();
	void enterStep();
	void leaveStep();
	void setStep(int step);
	/* The output of step 1 (for calls and the ring) and the microphone of
	 * step 2 become the devices in use when the user goes on from that
	 * step; a walk left earlier keeps the devices as they were. */
	void selectOutput();
	void selectInput();
	void refreshDevices(bool withOutputs);
	void takeDevices(const QJsonObject &data, bool withOutputs);
	/* A device plugged in or pulled out: both lists read again, the
	 * current output and input kept where they are still listed. */
	void followPlug();
	void takePlugged(const QJsonObject &data);
	/* The new input list with the monitoring values of the same inputs. */
	QVariantList withMonitoring(QVariantList inputs) const;
	void onRingDone(const QJsonObject &ev);
	void log(const QString &text);

	void ringOn(int index);
	void stopRing(const QString &reason);

	void startMics();
	void stopMics();
	void onLevels(const QJsonObject &ev);
	void pickInput();

	void startVoice();
	void onVoice(const QJsonObject &ev);

	CoreLink &link_;
	AudioDevices &devices_;
	const QString ringtone_;

	bool open_ = false;
	bool offered_ = false;
	int step_ = 1;

	QVariantList outputs_;
	int outputIndex_ = -1;
	/* Negative answers since opening or since the last full pass. */
	int outputsTried_ = 0;
	QString ringState_ = QStringLiteral("idle");
	bool noOutputHeard_ = false;
	bool ringHeard_ = false;
	QTimer ringTimer_{this};
	/* Ring time left after a pause; 0 for none. */
	int pausedRingMs_ = 0;

	QVariantList inputs_;
	int inputIndex_ = -1;
	/* The user picked the input; the automatic choice stops. */
	bool inputChosen_ = false;
	bool micHint_ = false;
	QTimer micHintTimer_{this};
	QTimer refreshTimer_{this};

	QString voicePhase_ = QStringLiteral("idle");
	QString voiceError_;
	bool voiceHeard_ = false;
	QVariantList liveLevels_;
	QVariantList peaks_;
	int durationMs_ = 0;
};
