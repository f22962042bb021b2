/*
 * Holds the last key report and turns a key press into a request whose reply decides what follows.
 * take() serves both the event and the reply to refresh(). press() passes its reply to pressed(),
 * which shows a notice on refusal, emits linePressed() for a line key, or tells Calls about a
 * parked call.
 */
#include "linekeys.h"

#include "calls.h"

#include <QJsonArray>

namespace {

QString refusal(const QString &error)
{
	if (error == QLatin1String("empty"))
		return LineKeys::tr("No call is parked there.");
	if (error == QLatin1String("park_unavailable"))
		return LineKeys::tr("The park isn't available right now, so the call stays here: a parked call couldn't be taken back.");
	if (error == QLatin1String("not_established"))
		return LineKeys::tr("Answer the call first.");
	if (error == QLatin1String("no_account"))
		return LineKeys::tr("This line isn't connected.");
	// An error word not handled above is shown as it came, so the user still sees a cause.
	return LineKeys::tr("The key didn't work (%1).").arg(error);
}

} // namespace

LineKeys::LineKeys(CoreLink &link, Calls &calls) : link_(link), calls_(calls)
{
	static const EventRow<LineKeys> events[] = {
		{"keys.state", [](LineKeys &k, const QJsonObject &ev) { k.take(ev); }},
	};
	routeEvents(link_, *this, events);
}

void LineKeys::refresh()
{
	link_.send("keys.get", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

void LineKeys::take(const QJsonObject &report)
{
	if (!report.contains("keys"))
		return;
	keys_ = report.value("keys").toArray().toVariantList();
	placed_ = report.value("placed").toBool();
	emit changed();
}

void LineKeys::press(int slot, const QString &call)
{
	QJsonObject args{{"slot", slot}};
	if (!call.isEmpty())
		args.insert("call", call);
	// The call id is captured by value, since the reply may run after press() has returned and its
	// reference is gone.
	link_.send("keys.press", args, [this, call](const QJsonObject &r) { pressed(r, call); });
}

void LineKeys::pressed(const QJsonObject &reply, const QString &call)
{
	if (!reply.value("ok").toBool()) {
		link_.notice(refusal(reply.value("error").toString()));
		return;
	}
	const QJsonObject data = reply.value("data").toObject();
	const QString action = data.value("action").toString();
	if (action == QLatin1String("line"))
		emit linePressed(data.value("account").toString());
	else if (action == QLatin1String("park") && !call.isEmpty())
		calls_.parking(call);
}
