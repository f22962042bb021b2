/*
 * Turns picture files into links through the core and keeps three things for the screens: the
 * links being made, the user's own links and the recent list. create sends commands whose replies
 * each give a reference; a later "share.ready" or "share.failed" event with that reference ends
 * the making. The own links are loaded from the preferences at construction and written back whole
 * when they change. Thumbnails are queued when a link is ready and looked for when a list arrives.
 */
#include "shares.h"

#include "sharethumbs.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QUrl>

namespace {

const QString mineKey = QStringLiteral("shares/mine");
const QString modeKey = QStringLiteral("shares/mode");

QString pathOf(const QVariant &file)
{
	// A plain path such as "/tmp/a.png" has no "file" scheme, so it is no local file URL and comes
	// back as it stands.
	const QUrl url = file.toUrl();
	return url.isLocalFile() ? url.toLocalFile() : file.toString();
}

QString pictureType(const QString &path)
{
	// Folders and missing paths are turned away before the type is looked up, so that a name
	// ending in ".jpg" isn't enough.
	if (!QFileInfo(path).isFile())
		return {};
	const QString type = QMimeDatabase().mimeTypeForFile(path).name();
	return type.startsWith(QLatin1String("image/")) ? type : QString();
}

} // namespace

Shares::Shares(CoreLink &link, const QString &dataDir)
	: link_(link), thumbDir_(dataDir + QStringLiteral("/share-thumbs"))
{
	const QVariantMap mine = link_.pref(mineKey).toMap();
	for (auto it = mine.cbegin(); it != mine.cend(); ++it)
		idByUrl_.insert(it.key(), it.value().toString());
	static const EventRow<Shares> events[] = {
		{"share.ready", [](Shares &s, const QJsonObject &ev) { s.onReady(ev); }},
		{"share.list", [](Shares &s, const QJsonObject &ev) { s.onList(ev); }},
		{"share.deleted", [](Shares &s, const QJsonObject &ev) { s.onDeleted(ev); }},
		{"share.failed", [](Shares &s, const QJsonObject &ev) { s.onFailed(ev); }},
	};
	routeEvents(link_, *this, events);
}

QString Shares::lastMode() const
{
	const QString mode = link_.pref(modeKey).toString();
	// Any other stored value, or none, reads as "hour".
	return mode == QLatin1String("once") || mode == QLatin1String("days") ? mode
									      : QStringLiteral("hour");
}

bool Shares::linkable(const QVariant &file) const
{
	return !pictureType(pathOf(file)).isEmpty();
}

void Shares::create(const QVariantList &files, const QString &mode, bool gallery)
{
	QJsonArray pictures;
	for (const QVariant &file : files) {
		const QString path = pathOf(file);
		const QString type = pictureType(path);
		if (!type.isEmpty())
			pictures.append(QJsonObject{{"path", path},
						    {"name", QFileInfo(path).fileName()},
						    {"type", type}});
	}
	// Files that are no pictures were left out without a word; when none remains, no command goes
	// and the mode isn't remembered.
	if (pictures.isEmpty())
		return;
	// With nothing stored, a first request for "hour" equals the fallback of lastMode, so nothing
	// is written.
	if (lastMode() != mode) {
		link_.setPref(modeKey, mode);
		emit lastModeChanged();
	}
	// Three pictures make one group of three as a gallery, else three groups of one. Each group is
	// a command with its own reply and reference.
	QList<QJsonArray> groups;
	if (gallery)
		groups.append(pictures);
	else
		for (const QJsonValue &p : pictures)
			groups.append(QJsonArray{p});
	for (const QJsonArray &group : groups) {
		// The first picture's path is kept under the reference, for onReady to make the thumbnail
		// from.
		const QString first = group.first().toObject().value("path").toString();
		link_.send("share.create", {{"files", group}, {"mode", mode}},
			   [this, first](const QJsonObject &r) {
				   const QString ref = r.value("data").toObject().value("ref").toString();
				   if (!r.value("ok").toBool() || ref.isEmpty()) {
					   failed(r.value("error").toString());
					   return;
				   }
				   pathByRef_.insert(ref, first);
				   emit makingChanged();
			   });
	}
}

void Shares::refresh()
{
	// An ok reply leaves this set, because the links come later in a "share.list" event. It ends
	// in onList, in onFailed for the list, or below when the reply isn't ok.
	listing_ = true;
	emit linksChanged();
	link_.send("share.list", {}, [this](const QJsonObject &r) {
		if (r.value("ok").toBool())
			return;
		listing_ = false;
		emit linksChanged();
	});
}

void Shares::turnOff(const QString &id)
{
	link_.send("share.delete", {{"share", id}});
}

QString Shares::linkIn(const QString &text) const
{
	for (auto it = idByUrl_.cbegin(); it != idByUrl_.cend(); ++it)
		if (!it.key().isEmpty() && text.contains(it.key()))
			return it.key();
	return {};
}

void Shares::turnOffUrl(const QString &url)
{
	const QString id = idByUrl_.value(url);
	if (!id.isEmpty())
		turnOff(id);
}

void Shares::copy(const QString &text)
{
	if (QClipboard *clipboard = QGuiApplication::clipboard())
		clipboard->setText(text, QClipboard::Clipboard);
}

QString Shares::thumbPath(const QString &id) const
{
	return sharethumbs::thumbPath(thumbDir_, id);
}

void Shares::saveMine()
{
	QVariantMap mine;
	for (auto it = idByUrl_.cbegin(); it != idByUrl_.cend(); ++it)
		mine.insert(it.key(), it.value());
	link_.setPref(mineKey, mine);
}

void Shares::onReady(const QJsonObject &ev)
{
	const QString url = ev.value("url").toString();
	const QString id = ev.value("id").toString();
	// Taking the path out also lowers the count that making() gives. An unknown reference gives an
	// empty path, and then no thumbnail is made.
	const QString path = pathByRef_.take(ev.value("ref").toString());
	idByUrl_.insert(url, id);
	saveMine();
	emit mineChanged();
	emit makingChanged();
	const QString thumb = thumbPath(id);
	if (!path.isEmpty() && !thumb.isEmpty())
		sharethumbs::saveLater(path, thumb);
	emit linkReady(url);
}

void Shares::onList(const QJsonObject &ev)
{
	listing_ = false;
	links_.clear();
	bool added = false;
	for (const QJsonValue &v : ev.value("shares").toArray()) {
		QVariantMap link = v.toObject().toVariantMap();
		const bool live = link.value("state").toString() == QLatin1String("live");
		const QString id = link.value("id").toString();
		const QString url = link.value("url").toString();
		const QString thumb = thumbPath(id);
		link.insert("live", live);
		// The file is looked for at each list, so a thumbnail finished since the last one shows up
		// now. Without a file the text is empty.
		link.insert("thumb", !thumb.isEmpty() && QFileInfo::exists(thumb)
					     ? QUrl::fromLocalFile(thumb).toString()
					     : QString());
		links_.append(link);
		// A live link the own links don't hold yet joins them, so that linkIn and turnOffUrl know
		// it. The preferences are written once after the loop, and only if one was added.
		if (live && !url.isEmpty() && !idByUrl_.contains(url)) {
			idByUrl_.insert(url, id);
			added = true;
		}
	}
	if (added) {
		saveMine();
		emit mineChanged();
	}
	emit linksChanged();
}

void Shares::onDeleted(const QJsonObject &ev)
{
	const QString id = ev.value("id").toString();
	// The hash goes from URL to id, so this searches it by value. An id it doesn't hold leaves the
	// preferences alone.
	const QString url = idByUrl_.key(id);
	if (!url.isEmpty() && !id.isEmpty()) {
		idByUrl_.remove(url);
		saveMine();
		emit mineChanged();
	}
	// The link stays in the list, marked as off. toMap gives a copy, so the changed map has to be
	// put back into v.
	for (QVariant &v : links_) {
		QVariantMap link = v.toMap();
		if (link.value("id").toString() != id)
			continue;
		link.insert("state", QStringLiteral("off"));
		link.insert("live", false);
		v = link;
	}
	const QString thumb = thumbPath(id);
	// The path is empty for an id that is no plain file name, so an id holding "/" can't lead the
	// removal to another folder.
	if (!thumb.isEmpty())
		QFile::remove(thumb);
	emit linksChanged();
	link_.notice(tr("The link is off: the photo is no longer online."));
}

void Shares::onFailed(const QJsonObject &ev)
{
	// A list that failed ends the listing without a notice; the links shown before stay.
	if (ev.value("op").toString() == QLatin1String("list")) {
		listing_ = false;
		emit linksChanged();
		return;
	}
	// The count changes only if the reference was known, but the notice below is shown in both
	// cases.
	if (pathByRef_.remove(ev.value("ref").toString()) > 0)
		emit makingChanged();
	failed(ev.value("code").toString());
}

void Shares::failed(const QString &code)
{
	if (code == QLatin1String("attachments_off") || code == QLatin1String("not_found"))
		link_.notice(tr("High-quality links aren't offered yet."));
	else if (code == QLatin1String("too_large"))
		link_.notice(tr("A photo is larger than 10 MB."));
	else if (code == QLatin1String("file_missing"))
		link_.notice(tr("A photo was moved or deleted."));
	else
		link_.notice(tr("The link couldn't be made. Try again."));
}
