#include "numberfacts.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"
#include "screensingletons.h"

#include <QQmlEngine>

namespace {

/* Sets field to value; true when it changed. */
template <typename T>
bool take(T &field, const T &value)
{
	if (field == value)
		return false;
	field = value;
	return true;
}

} // namespace

NumberFacts::NumberFacts(QObject *parent) : QObject(parent) {}

void NumberFacts::componentComplete()
{
	if (QQmlEngine *engine = qmlEngine(this))
		follow(screenSingleton<CoreBridge>(engine, "Core"));
}

void NumberFacts::follow(CoreBridge *core)
{
	if (core_)
		disconnect(core_, nullptr, this, nullptr);
	core_ = core;
	if (core) {
		connect(core, &CoreBridge::placesChanged, this, &NumberFacts::readPlace);
		connect(core, &CoreBridge::spamChanged, this, &NumberFacts::readSpam);
		connect(core, &CoreBridge::memoChanged, this, &NumberFacts::readMemo);
		/* A contact saved, renamed or removed: the list's rows change. */
		followRows(core->contacts(), this, [this] { readNames(); });
	}
	readAll();
}

void NumberFacts::setNumber(const QString &number)
{
	if (!take(number_, number))
		return;
	emit numberChanged();
	readAll();
}

void NumberFacts::setGiven(const QString &given)
{
	if (!take(given_, given))
		return;
	emit givenChanged();
	readNames();
}

void NumberFacts::setCallId(const QString &callId)
{
	if (!take(callId_, callId))
		return;
	emit callIdChanged();
	readMemo();
}

/* The name and whether nobody knows the number: both follow the
 * contacts. */
void NumberFacts::readNames()
{
	const bool known = core_ && !number_.isEmpty();
	if (take(name_, known ? core_->displayFor(number_, given_) : QString()))
		emit nameChanged();
	if (take(unknown_, known && core_->memoUnknown(number_)))
		emit unknownChanged();
}

void NumberFacts::readPlace()
{
	if (take(place_, core_ && !number_.isEmpty() ? core_->placeOf(number_) : QString()))
		emit placeChanged();
}

void NumberFacts::readSpam()
{
	if (take(spam_, core_ && !number_.isEmpty() ? core_->spamOf(number_) : QString()))
		emit spamChanged();
}

void NumberFacts::readMemo()
{
	const bool known = core_ && !number_.isEmpty();
	if (take(note_, known ? core_->memoNoteFor(number_) : QString()))
		emit noteChanged();
	if (take(clip_, known ? core_->memoClipFor(number_) : QVariantMap()))
		emit clipChanged();
	if (take(callClip_, core_ && !callId_.isEmpty() ? core_->memoClipOfCall(callId_) : QVariantMap()))
		emit callClipChanged();
}

void NumberFacts::readAll()
{
	readNames();
	readPlace();
	readSpam();
	readMemo();
}
