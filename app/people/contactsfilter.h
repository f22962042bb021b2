// The rows of the contacts list that answer the contacts page's search, in
// the list's order: a row that does not match is left out, so that it
// takes no room and no delegate. The words the search looks for in each
// row (its folded name, its numbers' digits) are made once per change of
// the list, not once per key.
// Interface thread only.
#pragma once

#include "contactsearch.h"

#include <QSortFilterProxyModel>
#include <QStringList>

#include <optional>

class Contacts;

class ContactsFilter : public QSortFilterProxyModel
{
	Q_OBJECT
	Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
	explicit ContactsFilter(Contacts &contacts);

	QString filter() const { return filter_; }
	/* The search text as typed; empty shows every row. */
	void setFilter(const QString &filter);

signals:
	void filterChanged();

protected:
	bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
	const Contacts &contacts_;
	QString filter_;
	std::optional<contactsearch::Query> query_;
	/* What the search looks for in each row of the list, by row; made
	 * on first use after a change of the list. */
	mutable QList<contactsearch::RowKeys> keys_;
};
