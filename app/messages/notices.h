// The service's notices to the user: the list the core keeps, the unread
// count, the text of a notice in the language in use, and the answers the
// user gives. Interface thread only.
#pragma once

#include "corelink.h"
#include "noticerows.h"

#include <QObject>
#include <QSet>
#include <QVariantList>

class Notices : public QObject
{
	Q_OBJECT

public:
	explicit Notices(CoreLink &link);

	QVariantList list() const { return list_; }
	/* The same notices as rows of a list. */
	NoticeRows *rows() { return &rows_; }
	int unread() const { return unread_; }

	/* Asks the core for the list ("notices.list"). */
	void refresh();
	/* The language the texts are shown in ("en", "fr"). */
	void setLanguage(const QString &language) { language_ = language; }
	QString language() const { return language_; }
	/* A text, or a map of texts by language: the one of the language in
	 * use, else the other one. */
	QString text(const QVariant &text) const;

	void sync();
	void read(const QString &id, int seq);
	void answer(const QString &id, const QString &text);
	/* Refuses a notice's request for logs; once until its outcome. */
	void declineLogs(const QString &id);

signals:
	void changed();
	void arrived(const QString &title, const QString &text);
	void answered(const QString &id, bool ok);

private:
	void take(const QJsonObject &data);
	void onAnswered(const QJsonObject &ev);
	void onLogs(const QJsonObject &ev);

	CoreLink &link_;
	QVariantList list_;
	NoticeRows rows_;
	int unread_ = 0;
	QString language_;
	/* Notices whose refusal of the logs awaits its outcome. */
	QSet<QString> declining_;
};
