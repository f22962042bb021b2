/*
 * Writes the moment or the call as text, again at each turn from the base class, each change of at
 * or ended, and each change of language. The setters write first and then have the minutes counted
 * anew.
 */
#include "whentext.h"

#include "corebridge.h"
#include "screensingletons.h"
#include "timedrows.h"
#include "timetexts.h"
#include "wallclock.h"

#include <QQmlEngine>

WhenText::WhenText(QQuickItem *parent) : MinuteTicker(parent)
{
	connect(this, &MinuteTicker::turned, this, &WhenText::write);
	// Given as a function, so that the ticker reads at_ and ended_ as they stand when it asks.
	countFrom([this] { return QList<qint64>{counted()}; });
}

void WhenText::componentComplete()
{
	MinuteTicker::componentComplete();
	// Looked up here since a constructor runs before the object has its QML context, and so its
	// engine.
	QQmlEngine *engine = qmlEngine(this);
	if (CoreBridge *core = engine ? screenSingleton<CoreBridge>(engine, "Core") : nullptr)
		connect(core, &CoreBridge::languageChanged, this, &WhenText::write);
}

void WhenText::setAt(double at)
{
	if (at == at_)
		return;
	at_ = at;
	emit atChanged();
	write();
	recount();
}

void WhenText::setEnded(double ended)
{
	if (ended == ended_)
		return;
	ended_ = ended;
	emit endedChanged();
	write();
	recount();
}

qint64 WhenText::counted() const
{
	return TimeTexts::wholeSeconds(ended_ > 0 ? ended_ : at_);
}

void WhenText::write()
{
	const qint64 started = TimeTexts::wholeSeconds(at_);
	// A call needs both its ends: with no start, or no end, the text is that of at_ alone.
	const QString written = ended_ > 0 && started > 0
					? TimeTexts::callWhen(started, counted(), wallclock::now(), QLocale())
					: TimedRows::whenText(at_);
	if (written == written_)
		return;
	written_ = written;
	emit writtenChanged();
}
