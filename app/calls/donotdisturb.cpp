/*
 * Mirrors the core's do-not-disturb state. Events and the reply to refresh() both end in take(),
 * which signals only a real difference; set() writes a setting and leaves the fields to the next
 * report.
 */
#include "donotdisturb.h"

DoNotDisturb::DoNotDisturb(CoreLink &link) : link_(link)
{
	static const EventRow<DoNotDisturb> events[] = {
		{"dnd.state", [](DoNotDisturb &d, const QJsonObject &ev) { d.take(ev); }},
	};
	routeEvents(link_, *this, events);
}

void DoNotDisturb::refresh()
{
	link_.send("dnd.get", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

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
	emit changed();
}

void DoNotDisturb::set(bool on)
{
	// In schedule mode active_ may already equal the wanted value, yet the mode still has to give
	// way to a fixed one.
	if (on == active_ && mode_ != QLatin1String("schedule"))
		return;
	link_.setSetting(QStringLiteral("dnd.mode"),
			 on ? QStringLiteral("on") : QStringLiteral("off"));
}
