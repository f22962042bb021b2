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
	link_.send(QStringLiteral("diag.tone"), {{"target", "player"}, {"seconds", 2}});
}

void Diagnostics::testRing()
{
	link_.send(QStringLiteral("diag.tone"), {{"target", "alert"}, {"seconds", 2}});
}
