#include "textmessages.h"

#include "chatrows.h"
#include "contacts.h"
#include "numberforms.h"

#include <QJsonArray>

TextMessages::TextMessages(CoreLink &link, const Contacts &contacts)
	: link_(link), contacts_(contacts)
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
	emit shownChanged();
	emit changed();
}

QString TextMessages::firstSender() const
{
	for (const QVariant &v : boxes_) {
		const QVariantMap box = v.toMap();
		if (box.value("can_send").toBool())
			return box.value("did").toString();
	}
	return {};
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
	link_.send("sms.list", {}, [this](const QJsonObject &r) {
		onList(r.value("data").toObject());
	});
}

QString TextMessages::nameOf(const QString &number) const
{
	QString key = number;
	if (key.size() == 11 && key.startsWith(QLatin1Char('1')))
		key.remove(0, 1);
	const QString name = contacts_.lookupName(key);
	return name.isEmpty() ? numberforms::prettyNumber(number) : name;
}

QString TextMessages::boxLabel(const QString &did) const
{
	QString label;
	for (const QVariant &v : boxes_) {
		const QVariantMap box = v.toMap();
		if (box.value("did").toString() == did)
			label = box.value("label").toString();
	}
	return label.isEmpty() ? numberforms::prettyNumber(did) : label;
}

void TextMessages::onList(const QJsonObject &data)
{
	QList<QJsonObject> rows;
	for (const QJsonValue &v : data.value("conversations").toArray()) {
		const QJsonObject c = v.toObject();
		rows.append(chatrows::smsRow(c, nameOf(c.value("remote").toString()),
					     boxLabel(c.value("did").toString())));
	}
	rows_ = rows;
	unread_ = data.value("unread").toInt();
	emit rowsChanged();
	emit changed();
}

void TextMessages::failed(const QJsonObject &ev)
{
	const QString code = ev.value("code").toString();
	if (code == QLatin1String("too_large"))
		link_.notice(tr("The pictures are too large to send (10 MB in all)."));
	else if (code == QLatin1String("media_rejected") ||
		 code == QLatin1String("unsupported_type"))
		link_.notice(tr("The carrier refused these files."));
	else if (code == QLatin1String("not_connected"))
		link_.notice(tr("Text message not sent: the service can't be reached."));
	else
		link_.notice(tr("Text message not sent."));
	refresh();
}

int TextMessages::unreadOf(const QString &did) const
{
	int unread = 0;
	for (const QJsonObject &row : rows_)
		if (did.isEmpty() || row.value("as").toString() == did)
			unread += row.value("unread").toInt();
	return unread;
}

void TextMessages::markAllRead()
{
	if (shown_ == QLatin1String("chats"))
		return;
	for (const QJsonObject &row : rows_)
		if (row.value("unread").toInt() >= 1 &&
		    (shown_.isEmpty() || row.value("as").toString() == shown_))
			link_.send("sms.read", {{"conversation", row.value("id").toString()}});
}
