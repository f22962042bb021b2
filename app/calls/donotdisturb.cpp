#include "donotdisturb.h"

#include "corebridge.h"

void DoNotDisturb::take(const QJsonObject &report)
{
	if (!report.contains("active"))
		return;
	const bool active = report.value("active").toBool();
	const QString mode = report.value("mode").toString(QStringLiteral("off"));
	const qint64 until = report.value("until").toInteger();
	if (active == active_ && mode == mode_ && until == until_)
		return;
	active_ = active;
	mode_ = mode;
	until_ = until;
	bridge_.updateRinging();
	emit bridge_.dndChanged();
}

void DoNotDisturb::set(bool on)
{
	if (on == active_ && mode_ != QLatin1String("schedule"))
		return;
	bridge_.setSetting(QStringLiteral("dnd.mode"),
			   on ? QStringLiteral("on") : QStringLiteral("off"));
}
