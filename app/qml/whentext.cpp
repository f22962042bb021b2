#include "whentext.h"

#include "corebridge.h"
#include "screensingletons.h"
#include "timedrows.h"

#include <QQmlEngine>

WhenText::WhenText(QQuickItem *parent) : MinuteTicker(parent)
{
	connect(this, &MinuteTicker::turned, this, &WhenText::write);
}

void WhenText::componentComplete()
{
	MinuteTicker::componentComplete();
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
}

void WhenText::write()
{
	const QString written = TimedRows::whenText(at_);
	if (written == written_)
		return;
	written_ = written;
	emit writtenChanged();
}
