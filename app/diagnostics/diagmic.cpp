// The microphone meter and the test tones on the speaker and the ring
// device.
#include "diag.h"

namespace {
/* Below this peak the microphone counts as silent. */
constexpr double silentBelowDb = -60.0;
/* Level events (100 ms each) before the silence is judged. */
constexpr int eventsBeforeJudging = 29;
} // namespace

void Diagnostics::startMic()
{
	micPeak_ = -120.0;
	micEvents_ = 0;
	micSilent_ = false;
	micError_.clear();
	link_.send(QStringLiteral("diag.mic_start"), {}, [this](const QJsonObject &reply) {
		micRunning_ = reply.value("ok").toBool();
		if (!micRunning_)
			micError_ = tr("The microphone can't be opened. Check the device in Audio.");
		emit micChanged();
	});
}

void Diagnostics::stopMic()
{
	link_.send(QStringLiteral("diag.mic_stop"));
	micRunning_ = false;
	micLevel_ = -120.0;
	emit micChanged();
}

void Diagnostics::onMicLevel(const QJsonObject &ev)
{
	if (ev.contains("error")) {
		micError_ = tr("The microphone stopped (%1).").arg(ev.value("error").toVariant().toString());
		micRunning_ = false;
		/* The core's meter would go on measuring a failed device. */
		link_.send(QStringLiteral("diag.mic_stop"));
		emit micChanged();
		return;
	}
	micLevel_ = ev.value("rms_db").toDouble();
	micPeak_ = std::max(micPeak_, ev.value("peak_db").toDouble(-120.0));
	if (micEvents_++ >= eventsBeforeJudging)
		micSilent_ = micPeak_ < silentBelowDb;
	emit micChanged();
}

void Diagnostics::testSpeaker()
{
	playTone(QStringLiteral("player"));
}

void Diagnostics::testRing()
{
	playTone(QStringLiteral("alert"));
}

/* The page says what the tone does: playing, then played (the core's
 * "diag.tone" at its end) or failed (the core refused it, for a device
 * that can't play). A tone replaces the one playing, whose end the core
 * no longer tells; an end that comes before the new tone's reply is the
 * old tone's. */
void Diagnostics::playTone(const QString &target)
{
	const int asked = ++toneAsked_;
	toneAnswered_ = false;
	toneTarget_ = target;
	toneState_ = QStringLiteral("playing");
	const int sent = link_.send(QStringLiteral("diag.tone"), {{"target", target}, {"seconds", 2}},
				    [this, asked](const QJsonObject &reply) {
					    if (asked != toneAsked_)
						    return;
					    toneAnswered_ = true;
					    if (reply.value("ok").toBool())
						    return;
					    toneState_ = QStringLiteral("failed");
					    emit toneChanged();
				    });
	if (sent < 0)
		toneState_ = QStringLiteral("failed");
	emit toneChanged();
}

void Diagnostics::onToneDone(const QJsonObject &ev)
{
	if (toneState_ != QLatin1String("playing") || !toneAnswered_ || !ev.value("done").toBool())
		return;
	toneState_ = QStringLiteral("played");
	emit toneChanged();
}
