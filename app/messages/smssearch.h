// The search through the text messages: the words the user typed, whether
// the core is still searching, and the hits it reported. Interface thread
// only.
#pragma once

#include "corelink.h"
#include "jsonlistmodel.h"

#include <QObject>

class SmsSearch : public QObject
{
	Q_OBJECT

public:
	explicit SmsSearch(CoreLink &link);

	QString text() const { return text_; }
	void setText(const QString &text);
	bool searching() const { return searching_; }
	JsonListModel *found() { return &found_; }

	void openHit(const QString &conversation, const QString &id);

signals:
	void changed();
	/* The row of the open conversation's messages that holds the hit. */
	void targetFound(int row, const QString &id);

private:
	CoreLink &link_;
	QString text_;
	bool searching_ = false;
	JsonListModel found_;
};
