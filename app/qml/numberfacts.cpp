/*
 * Keeps the facts of one number as last read from Core. A change of Core's or of an input runs
 * just the read methods it can touch; each takes its values through takeValue and notifies for
 * those that differ. With an empty number or no Core, the facts asked by number turn empty.
 */
#include "numberfacts.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"

NumberFacts::NumberFacts(QObject *parent) : CoreFollower(parent) {}

void NumberFacts::connectTo(CoreBridge *core)
{
	connect(core, &CoreBridge::placesChanged, this, &NumberFacts::readPlace);
	connect(core, &CoreBridge::spamChanged, this, &NumberFacts::readSpam);
	connect(core, &CoreBridge::memoChanged, this, &NumberFacts::readMemo);
	/* A contact saved, renamed or removed, a line come or renamed: the
	 * lists' rows change. */
	followRows(core->contacts(), this, [this] { readNames(); });
	followRows(core->accounts(), this, [this] { readNames(); });
}

void NumberFacts::setNumber(const QString &number)
{
	if (!takeValue(number_, number))
		return;
	emit numberChanged();
	// Comes after numberChanged: whoever handles that signal directly still finds the former
	// number's facts here.
	readAll();
}

void NumberFacts::setGiven(const QString &given)
{
	if (!takeValue(given_, given))
		return;
	emit givenChanged();
	// The given name enters displayFor alone, so place, spam mark and memo stay as read.
	readNames();
}

void NumberFacts::setCallId(const QString &callId)
{
	if (!takeValue(callId_, callId))
		return;
	emit callIdChanged();
	readMemo();
}

/* The name and whether nobody knows the number: both follow the
 * contacts. */
void NumberFacts::readNames()
{
	// The local variable hides the method of the same name, hence this->core().
	CoreBridge *core = number_.isEmpty() ? nullptr : this->core();
	if (takeValue(name_, core ? core->displayFor(number_, given_) : QString()))
		emit nameChanged();
	// False also stands for "no number" or "no Core", not just for a number that somebody knows.
	if (takeValue(unknown_, core && core->memoUnknown(number_)))
		emit unknownChanged();
}

void NumberFacts::readPlace()
{
	CoreBridge *core = number_.isEmpty() ? nullptr : this->core();
	if (takeValue(place_, core ? core->placeOf(number_) : QString()))
		emit placeChanged();
}

void NumberFacts::readSpam()
{
	CoreBridge *core = number_.isEmpty() ? nullptr : this->core();
	if (takeValue(spam_, core ? core->spamOf(number_) : QString()))
		emit spamChanged();
}

void NumberFacts::readMemo()
{
	CoreBridge *core = number_.isEmpty() ? nullptr : this->core();
	if (takeValue(note_, core ? core->memoNoteFor(number_) : QString()))
		emit noteChanged();
	if (takeValue(clip_, core ? core->memoClipFor(number_) : QVariantMap()))
		emit clipChanged();
	// This clip is asked by call id alone, whether or not a number is set.
	CoreBridge *calls = callId_.isEmpty() ? nullptr : this->core();
	if (takeValue(callClip_, calls ? calls->memoClipOfCall(callId_) : QVariantMap()))
		emit callClipChanged();
}

void NumberFacts::readAll()
{
	readNames();
	readPlace();
	readSpam();
	readMemo();
}
