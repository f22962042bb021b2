#include "smssearch.h"

#include "notbuilt.h"

SmsSearch::SmsSearch(CoreLink &link)
	: link_(link),
	  found_("id", {"id", "conversation", "name", "snippet", "created_at", "out", "as"})
{
	static const EventRow<SmsSearch> events[] = {
		{"sms.found",
		 [](SmsSearch &s, const QJsonObject &ev) {
			 s.found_.reset(JsonListModel::rowsOf(ev.value("results")));
		 }},
	};
	routeEvents(link_, *this, events);
}

void SmsSearch::setText(const QString &text)
{
	if (text == text_)
		return;
	text_ = text;
	emit changed();
}

void SmsSearch::openHit(const QString &, const QString &)
{
	NotBuilt::answer(link_, "openSearchHit");
}
