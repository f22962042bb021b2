// The user's original-quality photo links ("Shares" to the screens): making
// them from pictures (one link for all or one per picture), the links the
// user made (kept in the preferences so that a sent message can offer to
// turn its link off), the list of recent links with a small picture each,
// copying and turning off. Interface thread only; thumbnails are written on
// Qt's global thread pool.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class Shares : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)
	Q_PROPERTY(bool listing READ listing NOTIFY linksChanged)
	Q_PROPERTY(QString lastMode READ lastMode NOTIFY lastModeChanged)
	Q_PROPERTY(int making READ making NOTIFY makingChanged)
	Q_PROPERTY(QStringList mine READ mine NOTIFY mineChanged)

public:
	/* dataDir: the folder of the thumbnails' folder "share-thumbs". */
	Shares(CoreLink &link, const QString &dataDir);

	QVariantList links() const { return links_; }
	bool listing() const { return listing_; }
	/* The mode asked for last: "once", "days", else "hour". */
	QString lastMode() const;
	int making() const { return int(pathByRef_.size()); }
	QStringList mine() const { return idByUrl_.keys(); }

	/* Makes links of the pictures among files: one for all when gallery,
	 * else one per picture. */
	Q_INVOKABLE void create(const QVariantList &files, const QString &mode, bool gallery);
	/* Whether the file (a URL or a path) is an existing picture. */
	Q_INVOKABLE bool linkable(const QVariant &file) const;
	Q_INVOKABLE void refresh();
	Q_INVOKABLE void turnOff(const QString &id);
	/* The first of the user's own links that occurs in text; empty when
	 * none. */
	Q_INVOKABLE QString linkIn(const QString &text) const;
	Q_INVOKABLE void turnOffUrl(const QString &url);
	Q_INVOKABLE void copy(const QString &text);

	/* The thumbnail file of a link; empty for an id that is no plain file
	 * name. */
	QString thumbPath(const QString &id) const;

signals:
	void linksChanged();
	void lastModeChanged();
	void makingChanged();
	void mineChanged();
	void linkReady(const QString &url);

private:
	void onReady(const QJsonObject &ev);
	void onList(const QJsonObject &ev);
	void onDeleted(const QJsonObject &ev);
	void onFailed(const QJsonObject &ev);
	/* The notice for a failure word. */
	void failed(const QString &code);
	/* Writes idByUrl_ to the preferences. */
	void saveMine();

	CoreLink &link_;
	const QString thumbDir_;
	/* The user's own links: URL to id. */
	QHash<QString, QString> idByUrl_;
	/* Links being made: the core's reference to their first picture. */
	QHash<QString, QString> pathByRef_;
	QVariantList links_;
	bool listing_ = false;
};
