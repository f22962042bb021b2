/*
 * Drives the audio assistant's walk through its steps and keeps its device lists in line with the
 * core. Opening resets the state and enters step 1; each later move leaves the old step, which
 * stops its sound work, before entering the new one. Device lists arrive in asynchronous replies,
 * which are dropped once the assistant is closed. Timers, core events and the start of a call feed
 * into the same state, and signals tell the window what to read again.
 */
#include "audiosetup.h"

#include "audiodevices.h"
#include "calls.h"

#include <algorithm>

namespace {

const QString offeredKey = QStringLiteral("audio/assistant_offered");

/* The monitoring keys of an input that outlive a re-read of the list. */
const char *const monitorKeys[] = {"level", "voice", "heard", "silent", "error", "voiceTicks"};

// Only name and driver identify a device; other values, such as the mute state or the default
// flag, may differ between two readings of the same one.
bool sameDevice(const QVariantMap &a, const QVariantMap &b)
{
	return a.value("name") == b.value("name") && a.value("driver") == b.value("driver");
}

/* The position of that device in the list; -1 when it isn't listed. */
int indexOfDevice(const QVariantList &list, const QVariantMap &device)
{
	// Callers pass an empty map when nothing is selected; without this test it would match an
	// entry lacking both name and driver.
	if (device.isEmpty())
		return -1;
	for (int i = 0; i < list.size(); i++)
		if (sameDevice(list.at(i).toMap(), device))
			return i;
	return -1;
}

/* The same devices in the same order. */
bool sameDevices(const QVariantList &a, const QVariantList &b)
{
	if (a.size() != b.size())
		return false;
	for (int i = 0; i < a.size(); i++)
		if (!sameDevice(a.at(i).toMap(), b.at(i).toMap()))
			return false;
	return true;
}

/* The output that calls use now (the reply's selected "player"), else
 * the system's default one. */
int preselected(const QVariantList &outputs, const QVariantMap &data)
{
	int index = AudioAssistant::defaultIndex(outputs);
	const QString player =
		data.value("selected").toMap().value("player").toMap().value("name").toString();
	// The match is by name alone, without the driver; if several outputs share the name, the last
	// one wins.
	if (!player.isEmpty())
		for (int i = 0; i < outputs.size(); i++)
			if (outputs.at(i).toMap().value("name").toString() == player)
				index = i;
	return index;
}

} // namespace

AudioAssistant::AudioAssistant(CoreLink &link, AudioDevices &devices, Calls &calls,
			       const QString &ringtone)
	: link_(link), devices_(devices), ringtone_(ringtone)
{
	static const EventRow<AudioAssistant> events[] = {
		{"audio.mic_levels", [](AudioAssistant &a, const QJsonObject &ev) { a.onLevels(ev); }},
		{"audio.voice_test", [](AudioAssistant &a, const QJsonObject &ev) { a.onVoice(ev); }},
		{"audio.ring_test", [](AudioAssistant &a, const QJsonObject &ev) { a.onRingDone(ev); }},
		{"audio.device", [](AudioAssistant &a, const QJsonObject &) { a.followPlug(); }},
	};
	routeEvents(link_, *this, events);

	// A call ends the assistant at whatever step it is, which also stops its ring, monitoring or
	// voice test.
	connect(&calls, &Calls::inCallChanged, this, [this](bool inCall) {
		if (inCall)
			shut();
	});

	ringTimer_.setObjectName(QStringLiteral("ringTimer"));
	ringTimer_.setSingleShot(true);
	connect(&ringTimer_, &QTimer::timeout, this, [this] { stopRing(QStringLiteral("ended")); });

	micHintTimer_.setObjectName(QStringLiteral("micHintTimer"));
	micHintTimer_.setSingleShot(true);
	micHintTimer_.setInterval(micHintMs);
	// Runs out only after a full quiet interval, because onLevels() restarts the timer on each
	// report with a voice.
	connect(&micHintTimer_, &QTimer::timeout, this, [this] {
		micHint_ = true;
		emit inputsChanged();
	});

	refreshTimer_.setObjectName(QStringLiteral("refreshTimer"));
	refreshTimer_.setInterval(refreshMs);
	// Passes false so that the periodic reading leaves the outputs and the chosen output alone.
	connect(&refreshTimer_, &QTimer::timeout, this, [this] { refreshDevices(false); });
}

bool AudioAssistant::anyMuted() const
{
	return std::any_of(inputs_.begin(), inputs_.end(),
			   [](const QVariant &d) { return d.toMap().value("muted").toBool(); });
}

void AudioAssistant::offerIfDue()
{
	if (open_ || link_.pref(offeredKey, false).toBool())
		return;
	/* Stored before the user answers anything: offered once per file,
	 * however the assistant is then left. */
	link_.setPref(offeredKey, true);
	log(QStringLiteral("offered"));
	openAt(true);
}

void AudioAssistant::start()
{
	if (!open_)
		openAt(false);
}

void AudioAssistant::later()
{
	// Needed when the user opened the assistant through start(), which stores nothing: the later
	// offer is then dropped too.
	link_.setPref(offeredKey, true);
	close();
}

void AudioAssistant::close()
{
	shut();
}

void AudioAssistant::shut()
{
	// Makes closing twice harmless: no second stop request is sent and no signal repeated.
	if (!open_)
		return;
	leaveStep();
	open_ = false;
	emit openChanged();
}

void AudioAssistant::openAt(bool offered)
{
	// Callers make sure the assistant is closed, as no running step is left here. The lists are
	// emptied so that levels and heard marks of an earlier walk don't carry over through
	// withMonitoring().
	offered_ = offered;
	open_ = true;
	outputs_.clear();
	inputs_.clear();
	outputIndex_ = -1;
	outputsTried_ = 0;
	inputIndex_ = -1;
	noOutputHeard_ = false;
	ringHeard_ = false;
	inputChosen_ = false;
	ringState_ = QStringLiteral("idle");
	voicePhase_ = QStringLiteral("idle");
	step_ = 1;
	emit openChanged();
	emit stepChanged();
	emit ringChanged();
	emit inputsChanged();
	emit voiceChanged();
	enterStep();
}

void AudioAssistant::enterStep()
{
	switch (step_) {
	case 1:
		refreshDevices(true);
		break;
	case 2:
		// Coming back to this step starts the listening afresh: old voice counts would otherwise
		// still weigh in pickInput(). An input the user picked stays picked.
		micHint_ = false;
		for (QVariant &entry : inputs_) {
			QVariantMap input = entry.toMap();
			input.insert("heard", false);
			input.insert("voiceTicks", 0);
			entry = input;
		}
		emit inputsChanged();
		startMics();
		micHintTimer_.start();
		refreshTimer_.start();
		break;
	case 3:
		startVoice();
		break;
	default:
		break;
	}
}

void AudioAssistant::leaveStep()
{
	switch (step_) {
	case 1:
		stopRing(QStringLiteral("idle"));
		break;
	case 2:
		stopMics();
		break;
	case 3:
		link_.send("audio.voice_stop");
		voicePhase_ = QStringLiteral("idle");
		emit voiceChanged();
		break;
	default:
		break;
	}
}

void AudioAssistant::setStep(int step)
{
	// Also catches back() on step 1, which asks for step 0.
	if (step < 1 || step > 4 || step == step_)
		return;
	// Must run while step_ still names the old step, since it decides from it what to stop.
	leaveStep();
	step_ = step;
	emit stepChanged();
	enterStep();
	log(QStringLiteral("step %1").arg(step));
}

void AudioAssistant::next()
{
	switch (step_) {
	case 1:
		// Applied before the move, while going back or closing applies nothing.
		selectOutput();
		setStep(2);
		break;
	case 2:
		// No microphone was heard or picked, so the default one is taken. With an empty list the
		// index stays -1 and selectInput() changes nothing.
		if (inputIndex_ < 0) {
			inputIndex_ = defaultIndex(inputs_);
			emit inputsChanged();
		}
		selectInput();
		setStep(3);
		break;
	case 3:
		setStep(4);
		break;
	default:
		close();
		break;
	}
}

/* Each step's choice is applied as the step is left forward, so the voice
 * test that follows already plays and records through the devices chosen. */
void AudioAssistant::selectOutput()
{
	if (outputIndex_ < 0 || outputIndex_ >= outputs_.size())
		return;
	/* Calls and the ring go to the same device. */
	const QVariantMap out = outputs_.at(outputIndex_).toMap();
	const QString driver = out.value("driver").toString();
	const QString name = out.value("name").toString();
	devices_.select(QStringLiteral("player"), driver, name);
	devices_.select(QStringLiteral("alert"), driver, name);
}

void AudioAssistant::selectInput()
{
	/* An index past the end of a list that a plug shortened is none. */
	if (inputIndex_ < 0 || inputIndex_ >= inputs_.size())
		return;
	const QVariantMap in = inputs_.at(inputIndex_).toMap();
	devices_.select(QStringLiteral("source"), in.value("driver").toString(),
			in.value("name").toString());
}

void AudioAssistant::back()
{
	setStep(step_ - 1);
}

int AudioAssistant::defaultIndex(const QVariantList &list)
{
	// Without an entry marked as default, the first one stands in for it.
	if (list.isEmpty())
		return -1;
	for (int i = 0; i < list.size(); i++)
		if (list.at(i).toMap().value("default").toBool())
			return i;
	return 0;
}

void AudioAssistant::refreshDevices(bool withOutputs)
{
	link_.send("audio.setup_devices", {}, [this, withOutputs](const QJsonObject &r) {
		takeDevices(r.value("data").toObject(), withOutputs);
	});
}

void AudioAssistant::takeDevices(const QJsonObject &reply, bool withOutputs)
{
	if (!open_)
		return;
	const QVariantMap data = reply.toVariantMap();
	// Has to be built while inputs_ still holds the previous list, from which the monitoring
	// values are copied.
	const QVariantList inputs = withMonitoring(data.value("inputs").toList());
	// Taking the outputs also resets the choice to the preselected one, so only the reading at
	// step 1 does it.
	if (withOutputs) {
		outputs_ = data.value("outputs").toList();
		outputIndex_ = preselected(outputs_, data);
		emit devicesChanged();
		emit ringChanged();
	}
	inputs_ = inputs;
	emit inputsChanged();
}

QVariantList AudioAssistant::withMonitoring(QVariantList inputs) const
{
	for (QVariant &entry : inputs) {
		QVariantMap input = entry.toMap();
		for (const QVariant &old : std::as_const(inputs_)) {
			const QVariantMap was = old.toMap();
			if (!sameDevice(was, input))
				continue;
			// Only keys the old entry had are copied, so an input not listed before starts without
			// a level or a heard mark.
			for (const char *key : monitorKeys)
				if (was.contains(key))
					input.insert(key, was.value(key));
		}
		entry = input;
	}
	return inputs;
}

void AudioAssistant::followPlug()
{
	if (!open_)
		return;
	link_.send("audio.setup_devices", {},
		   [this](const QJsonObject &r) { takePlugged(r.value("data").toObject()); });
}

void AudioAssistant::takePlugged(const QJsonObject &reply)
{
	if (!open_)
		return;
	const QVariantMap data = reply.toVariantMap();
	const QVariantList outputs = data.value("outputs").toList();
	// With unchanged outputs the running ring, the choice and the count of negative answers are
	// left as they are.
	if (!sameDevices(outputs, outputs_)) {
		// Positions shift when a device goes: with A and B listed and B current at 1, pulling A
		// out gives index 0. An index of -1 yields an empty map, hence no match.
		int index = indexOfDevice(outputs, outputs_.value(outputIndex_).toMap());
		if (index < 0) {
			/* The output that rang was pulled out. */
			stopRing(QStringLiteral("idle"));
			ringHeard_ = false;
			index = preselected(outputs, data);
		}
		outputs_ = outputs;
		outputIndex_ = index;
		/* Another set of outputs: each has its turn again. */
		outputsTried_ = 0;
		noOutputHeard_ = false;
		emit devicesChanged();
		emit ringChanged();
	}

	const QVariantList inputs = withMonitoring(data.value("inputs").toList());
	// Compared before inputs_ is replaced below; afterwards the two lists would be equal.
	const bool inputsMoved = !sameDevices(inputs, inputs_);
	if (inputsMoved) {
		// If the chosen microphone is gone, the index becomes -1 and the automatic choice by voice
		// may act again.
		inputIndex_ = indexOfDevice(inputs, inputs_.value(inputIndex_).toMap());
		if (inputIndex_ < 0)
			inputChosen_ = false;
	}
	inputs_ = inputs;
	emit inputsChanged();
	/* The plugged microphone is listened to with the others. */
	if (inputsMoved && step_ == 2)
		startMics();
}

void AudioAssistant::onRingDone(const QJsonObject &ev)
{
	// A late report about a ring already paused or stopped must not turn that state into "ended".
	if (open_ && ev.value("done").toBool() && ringState_ == QLatin1String("ringing"))
		stopRing(QStringLiteral("ended"));
}

QString AudioAssistant::outputName() const
{
	// The index is -1 before the first device list arrives, and also when that list is empty.
	if (outputIndex_ < 0 || outputIndex_ >= outputs_.size())
		return {};
	return outputs_.at(outputIndex_).toMap().value("description").toString();
}

QString AudioAssistant::inputName() const
{
	if (inputIndex_ < 0 || inputIndex_ >= inputs_.size())
		return {};
	return inputs_.at(inputIndex_).toMap().value("description").toString();
}

void AudioAssistant::log(const QString &text)
{
	link_.log(QStringLiteral("info"), QStringLiteral("audio setup: ") + text);
}
