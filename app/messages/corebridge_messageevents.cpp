// The core events of chat, text messages and the service's notices, and
// where the bridge takes each.
#include "corebridge.h"

#include <QJsonArray>

void CoreBridge::registerMessageEvents()
{
	// The table is static, built once at the first call and shared by later ones, so the handlers
	// capture nothing and get the bridge as their argument.
	static const EventRow<CoreBridge> table[] = {
		{"notices.changed",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 // The list and the unread count are both replaced before the signal, so its receivers
			 // read a matching pair.
			 b.notices_ = ev.value("notices").toArray().toVariantList();
			 b.noticesUnread_ = ev.value("unread").toInt();
			 emit b.noticesChanged();
		 }},
		{"notice.new",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 // Title and text may each be a plain string or a map by language; noticeText settles
			 // which wording is shown.
			 emit b.noticeArrived(b.noticeText(ev.value("title").toVariant()),
					      b.noticeText(ev.value("text").toVariant()));
		 }},
		{"notice.answered",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.showNotice(b.hubNotice(QStringLiteral("notice.answered"), ev));
			 emit b.noticeAnswered(ev.value("id").toString(),
					       ev.value("ok").toBool());
		 }},
		{"chat.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshChat(); }},
		{"sms.state",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshSms(); }},
		{"sms.changed",
		 [](CoreBridge &b, const QJsonObject &) { b.refreshSms(); }},
		{"sms.message",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 // The event's name goes along because chat and text messages share onMessage.
			 b.onMessage(QStringLiteral("sms.message"), ev);
		 }},
		{"chat.message",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.onMessage(QStringLiteral("chat.message"), ev);
		 }},
		{"sms.found",
		 [](CoreBridge &b, const QJsonObject &ev) { b.onSmsFound(ev); }},
		{"sms.failed",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.showNotice(b.hubNotice(QStringLiteral("sms.failed"), ev));
			 b.refreshSms();
		 }},
	};
	addRoutes(table);
}
