#include "composer.h"

#include "notbuilt.h"

Composer::Composer(CoreLink &link) : link_(link)
{
	static const EventRow<Composer> events[] = {
		{"chat.failed", [](Composer &c, const QJsonObject &ev) { c.failed(ev); }},
	};
	routeEvents(link_, *this, events);
}

void Composer::failed(const QJsonObject &ev)
{
	const QString code = ev.value("code").toString();
	if (code == QLatin1String("chat_off"))
		link_.notice(tr("Message not sent: chat is off for this extension."));
	else if (code == QLatin1String("not_found"))
		link_.notice(tr("Message not sent: no such extension."));
	else if (code == QLatin1String("too_large"))
		link_.notice(tr("Message not sent: a file is larger than 10 MB."));
	else if (code == QLatin1String("file_missing"))
		link_.notice(tr("Message not sent: a file was moved or deleted."));
	else if (code == QLatin1String("attachments_off"))
		link_.notice(tr("Message not sent: files can't be sent yet."));
	else
		link_.notice(tr("Message not sent (%1).").arg(code));
}

void Composer::send(const QString &, const QVariantList &)
{
	NotBuilt::answer(link_, "sendChat");
}

void Composer::edit(const QString &, const QString &)
{
	NotBuilt::answer(link_, "editChat");
}

void Composer::remove(const QString &)
{
	NotBuilt::answer(link_, "deleteChat");
}

QUrl Composer::attachmentUrl(const QString &url, const QString &path)
{
	if (url.isEmpty())
		return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
	const QUrl parsed(url);
	const QString scheme = parsed.scheme().toLower();
	const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
	return parsed.isValid() && web && !parsed.host().isEmpty() ? parsed : QUrl();
}

void Composer::openAttachment(const QString &, const QString &)
{
	NotBuilt::answer(link_, "openAttachment");
}

QUrl Composer::attachFolder() const
{
	return {};
}

QStringList Composer::attachableFiles(const QVariantList &)
{
	return {};
}

QString Composer::formatSize(double) const
{
	return {};
}
