#include "textmessages.h"

#include "notbuilt.h"

#include <QJsonArray>

TextMessages::TextMessages(CoreLink &link) : link_(link)
{
	static const EventRow<TextMessages> events[] = {
		{"sms.state", [](TextMessages &t, const QJsonObject &) { t.refresh(); }},
		{"sms.changed", [](TextMessages &t, const QJsonObject &) { t.refresh(); }},
		{"sms.failed", [](TextMessages &t, const QJsonObject &ev) { t.failed(ev); }},
	};
	routeEvents(link_, *this, events);
}

void TextMessages::setShown(const QString &did)
{
	if (did == shown_)
		return;
	shown_ = did;
	emit changed();
}

void TextMessages::refresh()
{
	link_.send("sms.state", {}, [this](const QJsonObject &r) {
		const QJsonObject data = r.value("data").toObject();
		const bool enabled = data.value("enabled").toBool();
		const QVariantList boxes = data.value("mailboxes").toArray().toVariantList();
		if (enabled == enabled_ && boxes == boxes_)
			return;
		enabled_ = enabled;
		boxes_ = boxes;
		emit changed();
	});
}

void TextMessages::failed(const QJsonObject &ev)
{
	const QString code = ev.value("code").toString();
	if (code == QLatin1String("too_large"))
		link_.notice(tr("The pictures are too large to send (10 MB in all)."));
	else if (code == QLatin1String("media_rejected") ||
		 code == QLatin1String("unsupported_type"))
		link_.notice(tr("The carrier refused these files."));
	else
		link_.notice(tr("Text message not sent."));
	refresh();
}

int TextMessages::unreadOf(const QString &) const
{
	return 0;
}

void TextMessages::markAllRead()
{
	NotBuilt::answer(link_, "smsMarkAllRead");
}

void TextMessages::chooseFrom(const QString &)
{
	NotBuilt::answer(link_, "smsChooseFrom");
}

void TextMessages::openWith(const QString &, const QString &)
{
	NotBuilt::answer(link_, "openSmsWith");
}
