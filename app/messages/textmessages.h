// Text messages: whether the user's account may send them, its mailboxes
// (the numbers it writes from), the one the list shows, and the actions on
// them. The conversations themselves are in Conversations. Interface
// thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariantList>

class TextMessages : public QObject
{
	Q_OBJECT

public:
	explicit TextMessages(CoreLink &link);

	bool enabled() const { return enabled_; }
	QVariantList boxes() const { return boxes_; }
	QString shown() const { return shown_; }
	void setShown(const QString &did);

	/* Asks the core for the state and the mailboxes ("sms.state"). */
	void refresh();

	int unreadOf(const QString &did) const;
	void markAllRead();
	void chooseFrom(const QString &did);
	void openWith(const QString &number, const QString &from);

signals:
	void changed();

private:
	/* A text message the core could not send ("sms.failed"). */
	void failed(const QJsonObject &ev);

	CoreLink &link_;
	bool enabled_ = false;
	QVariantList boxes_;
	QString shown_;
};
