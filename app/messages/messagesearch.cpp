#include "messagesearch.h"

#include "notbuilt.h"

MessageSearch::MessageSearch(CoreLink &link)
	: link_(link),
	  found_("id", {"id", "conversation", "name", "snippet", "created_at", "out", "as"})
{
	static const EventRow<MessageSearch> events[] = {
		{"sms.found",
		 [](MessageSearch &s, const QJsonObject &ev) {
			 s.found_.reset(JsonListModel::rowsOf(ev.value("results")));
		 }},
	};
	routeEvents(link_, *this, events);
}

void MessageSearch::setText(const QString &text)
{
	if (text == text_)
		return;
	text_ = text;
	emit changed();
}

void MessageSearch::openHit(const QString &, const QString &)
{
	NotBuilt::answer(link_, "openSearchHit");
}
