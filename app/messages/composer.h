// Writing in the open conversation: sending (with files), editing and
// deleting a message, the files that may be attached, and which links of an
// attachment may be opened. Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

class Composer : public QObject
{
	Q_OBJECT

public:
	explicit Composer(CoreLink &link);

	void send(const QString &body, const QVariantList &files);
	void edit(const QString &message, const QString &body);
	void remove(const QString &message);

	/* The address an attachment opens at: its web link (http or https
	 * with a host, nothing else), else its local file; empty when
	 * neither. */
	static QUrl attachmentUrl(const QString &url, const QString &path);
	void openAttachment(const QString &url, const QString &path);
	QUrl attachFolder() const;
	QStringList attachableFiles(const QVariantList &urls);
	QString formatSize(double bytes) const;

private:
	/* A chat message the core could not send ("chat.failed"). */
	void failed(const QJsonObject &ev);

	CoreLink &link_;
};
