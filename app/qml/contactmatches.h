// The contacts that match what the user types, at most max of them, as the
// dialer suggests them: searched again when the query or the contacts
// change, and notified only when the matches changed. Made by the screens
// over Core's surface; interface thread only.
#pragma once

#include "corefollower.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ContactMatches : public CoreFollower
{
	Q_OBJECT
	QML_ELEMENT
	/* Empty: no matches. */
	Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
	/* 0: every match. */
	Q_PROPERTY(int max READ max WRITE setMax NOTIFY maxChanged)
	/* Core.searchContacts's rows. */
	Q_PROPERTY(QVariantList matches READ matches NOTIFY matchesChanged)

public:
	explicit ContactMatches(QObject *parent = nullptr);

	QString query() const { return query_; }
	void setQuery(const QString &query);
	int max() const { return max_; }
	void setMax(int max);
	QVariantList matches() const { return matches_; }

signals:
	void queryChanged();
	void maxChanged();
	void matchesChanged();

protected:
	void connectTo(CoreBridge *core) override;
	void readAll() override;

private:
	QString query_;
	int max_ = 0;
	QVariantList matches_;
};
