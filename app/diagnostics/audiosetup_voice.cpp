// Step 3 of the audio assistant: the core records the user through the
// chosen microphone and plays it back on the chosen output; the assistant
// follows the phases, keeps the live levels and the recording's waveform,
// and lets the user play it again or start over.
#include "audiosetup.h"

#include <QJsonArray>

void AudioAssistant::replay()
{
	if (step_ == 3 && !peaks_.isEmpty())
		link_.send("audio.voice_replay");
}

void AudioAssistant::restartVoice()
{
	if (step_ == 3)
		startVoice();
}

void AudioAssistant::startVoice()
{
	QJsonObject args;
	if (inputIndex_ >= 0 && inputIndex_ < inputs_.size()) {
		const QVariantMap in = inputs_.at(inputIndex_).toMap();
		args.insert("driver", in.value("driver").toString());
		args.insert("device", in.value("name").toString());
	}
	if (outputIndex_ >= 0 && outputIndex_ < outputs_.size()) {
		const QVariantMap out = outputs_.at(outputIndex_).toMap();
		args.insert("player_driver", out.value("driver").toString());
		args.insert("player", out.value("name").toString());
	}
	liveLevels_.clear();
	peaks_.clear();
	durationMs_ = 0;
	voiceError_.clear();
	voiceHeard_ = false;
	voicePhase_ = QStringLiteral("listening");
	emit levelsChanged();
	emit voiceChanged();
	/* The core ends a test that still runs before it starts this one. */
	link_.send("audio.voice_test", args, [this](const QJsonObject &r) {
		if (r.value("ok").toBool())
			return;
		voicePhase_ = QStringLiteral("error");
		voiceError_ = r.value("error").toString();
		emit voiceChanged();
	});
}

void AudioAssistant::onVoice(const QJsonObject &ev)
{
	if (!open_ || step_ != 3)
		return;
	const QJsonArray levels = ev.value("levels").toArray();
	if (!levels.isEmpty()) {
		for (const QJsonValue &level : levels)
			liveLevels_.append(level.toDouble());
		if (liveLevels_.size() > maxLiveLevels)
			liveLevels_.remove(0, liveLevels_.size() - maxLiveLevels);
		emit levelsChanged();
	}
	const QString phase = ev.value("phase").toString();
	const bool playing = phase == QLatin1String("playing");
	/* The core repeats the phase with every batch of levels. */
	if (phase.isEmpty() || (phase == voicePhase_ && !playing))
		return;
	log(QStringLiteral("voice %1").arg(phase));
	voicePhase_ = phase;
	if (phase == QLatin1String("error"))
		voiceError_ = ev.value("error").toString();
	if (playing) {
		peaks_ = ev.value("peaks").toArray().toVariantList();
		durationMs_ = ev.value("duration_ms").toInt();
		voiceHeard_ = ev.value("heard").toBool();
	}
	emit voiceChanged();
	if (playing)
		emit playbackStarted(durationMs_);
}
