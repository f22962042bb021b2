/*
 * Mirrors the core's notices for the screens and sends the user's reactions back as commands. A
 * full list reaches take either as the reply to refresh or in a "notices.changed" event; it
 * replaces the list, the rows and the unread count together, before one changed signal. Marking as
 * read and answering alter nothing here: the state moves only when the core sends a list again.
 */
#include "notices.h"

#include <QJSValue>
#include <QJsonArray>

Notices::Notices(CoreLink &link) : link_(link)
{
	static const EventRow<Notices> events[] = {
		{"notices.changed", [](Notices &n, const QJsonObject &ev) { n.take(ev); }},
		{"notice.new",
		 [](Notices &n, const QJsonObject &ev) {
			 emit n.arrived(n.text(ev.value("title").toVariant()),
					n.text(ev.value("text").toVariant()));
		 }},
		{"notice.answered", [](Notices &n, const QJsonObject &ev) { n.onAnswered(ev); }},
		{"notice.logs", [](Notices &n, const QJsonObject &ev) { n.onLogs(ev); }},
	};
	routeEvents(link_, *this, events);
}

void Notices::refresh()
{
	link_.send("notices.list", {}, [this](const QJsonObject &r) {
		take(r.value("data").toObject());
	});
}

void Notices::take(const QJsonObject &data)
{
	const QJsonArray notices = data.value("notices").toArray();
	list_ = notices.toVariantList();
	rows_.merge(JsonListModel::rowsOf(notices));
	unread_ = data.value("unread").toInt();
	emit changed();
}

QString Notices::text(const QVariant &value) const
{
	/* The screens hand over their objects as script values. */
	const QVariant text = value.metaType() == QMetaType::fromType<QJSValue>()
				      ? value.value<QJSValue>().toVariant()
				      : value;
	if (text.typeId() == QMetaType::QString)
		return text.toString();
	if (text.typeId() != QMetaType::QVariantMap)
		return {};
	const QVariantMap byLanguage = text.toMap();
	const bool english = language_ == QLatin1String("en");
	// Any language but "en" counts as French, an unset one included. With "en" and a map that
	// holds only "fr", own is empty and the French text is returned.
	const QString own = byLanguage.value(english ? QStringLiteral("en") : QStringLiteral("fr")).toString();
	return own.isEmpty() ? byLanguage.value(english ? QStringLiteral("fr") : QStringLiteral("en")).toString()
			     : own;
}

void Notices::onAnswered(const QJsonObject &ev)
{
	const bool ok = ev.value("ok").toBool();
	// Only a failure is put into words here; answered goes out either way, with the id and the
	// outcome.
	if (!ok)
		link_.notice(ev.value("error").toString() == QLatin1String("notice_closed")
				     ? tr("This message is closed: it takes no more answers")
				     : tr("Your answer couldn't be sent to Sulvan. Try again."));
	emit answered(ev.value("id").toString(), ok);
}

void Notices::onLogs(const QJsonObject &ev)
{
	// The id is freed whatever the outcome, so that a refusal that failed can be tried again.
	declining_.remove(ev.value("id").toString());
	if (!ev.value("ok").toBool())
		link_.notice(tr("Your choice couldn't be sent to Sulvan. Try again."));
	else if (ev.value("logs").toString() == QLatin1String("sent"))
		link_.notice(tr("Thank you: the logs were sent to Sulvan."));
}

void Notices::sync()
{
	link_.send(QStringLiteral("notices.sync"));
}

void Notices::read(const QString &id, int seq)
{
	link_.send(QStringLiteral("notice.read"), {{"notice", id}, {"seq", seq}});
}

void Notices::answer(const QString &id, const QString &text)
{
	const QString trimmed = text.trimmed();
	// A text of blanks alone sends no command.
	if (trimmed.isEmpty())
		return;
	link_.send(QStringLiteral("notice.answer"), {{"notice", id}, {"text", trimmed}});
}

void Notices::declineLogs(const QString &id)
{
	// An id in the set means a refusal is under way, so a second call sends nothing. The id leaves
	// the set with the "notice.logs" event, with a reply that isn't ok, or when send returns a
	// negative number. An ok reply keeps it, since the outcome itself comes by event.
	if (declining_.contains(id))
		return;
	declining_.insert(id);
	if (link_.send(QStringLiteral("notice.logs"), {{"notice", id}}, [this, id](const QJsonObject &r) {
		    if (!r.value("ok").toBool())
			    declining_.remove(id);
	    }) < 0)
		declining_.remove(id);
}
