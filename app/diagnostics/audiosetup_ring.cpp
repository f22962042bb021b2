// Step 1 of the audio assistant: the ring plays on the current output until
// the user says whether it is heard; "no" rings the next output, and once
// every output had its turn unheard the assistant says so.
#include "audiosetup.h"

#include <algorithm>

void AudioAssistant::ringOn(int index)
{
	if (index < 0 || index >= outputs_.size())
		return;
	outputIndex_ = index;
	const QVariantMap out = outputs_.at(index).toMap();
	link_.send("audio.ring_test",
		   {{"driver", out.value("driver").toString()},
		    {"device", out.value("name").toString()},
		    {"file", ringtone_}},
		   [this](const QJsonObject &r) {
			   /* A refused start falls back without a message. */
			   if (!r.value("ok").toBool() && ringState_ == QLatin1String("ringing"))
				   stopRing(QStringLiteral("idle"));
		   });
	ringTimer_.start(pausedRingMs_ > 0 ? pausedRingMs_ : ringMs);
	pausedRingMs_ = 0;
	ringState_ = QStringLiteral("ringing");
	emit ringChanged();
}

void AudioAssistant::stopRing(const QString &reason)
{
	if (ringState_ == QLatin1String("ringing"))
		link_.send("audio.ring_test", {{"stop", true}});
	ringTimer_.stop();
	if (reason != QLatin1String("paused"))
		pausedRingMs_ = 0;
	if (ringState_ != reason) {
		ringState_ = reason;
		emit ringChanged();
	}
}

void AudioAssistant::startRing()
{
	pausedRingMs_ = 0;
	ringOn(outputIndex_);
}

void AudioAssistant::toggleRing()
{
	if (ringState_ == QLatin1String("ringing")) {
		silence();
		return;
	}
	/* A pause resumes for the time it left; otherwise the full time. */
	if (ringState_ != QLatin1String("paused"))
		pausedRingMs_ = 0;
	ringOn(outputIndex_);
}

void AudioAssistant::silence()
{
	if (ringState_ != QLatin1String("ringing"))
		return;
	/* A coarse timer may report a little more than it was given. */
	const int left = std::clamp(ringTimer_.remainingTime(), 1, ringTimer_.interval());
	stopRing(QStringLiteral("paused"));
	pausedRingMs_ = left;
}

void AudioAssistant::answerRing(bool heard)
{
	stopRing(QStringLiteral("idle"));
	if (ringHeard_ != heard) {
		ringHeard_ = heard;
		emit ringChanged();
	}
	if (heard) {
		next();
		return;
	}
	if (outputs_.isEmpty())
		return;
	outputsTried_++;
	if (outputsTried_ < outputs_.size()) {
		noOutputHeard_ = false;
		ringOn((outputIndex_ + 1) % outputs_.size());
		return;
	}
	outputsTried_ = 0;
	noOutputHeard_ = true;
	emit ringChanged();
}

void AudioAssistant::chooseOutput(int index)
{
	if (index < 0 || index >= outputs_.size())
		return;
	noOutputHeard_ = false;
	ringHeard_ = false;
	stopRing(QStringLiteral("idle"));
	pausedRingMs_ = 0;
	ringOn(index);
}
