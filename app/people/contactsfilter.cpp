#include "contactsfilter.h"

#include "contacts.h"
#include "jsonlistmodel.h"

ContactsFilter::ContactsFilter(Contacts &contacts) : contacts_(contacts)
{
	/* Connected before the proxy's own handlers, so that rows it asks
	 * about after a change are folded afresh. */
	JsonListModel *list = contacts.model();
	const auto stale = [this] { keys_.clear(); };
	connect(list, &QAbstractItemModel::modelAboutToBeReset, this, stale);
	connect(list, &QAbstractItemModel::rowsAboutToBeInserted, this, stale);
	connect(list, &QAbstractItemModel::rowsAboutToBeRemoved, this, stale);
	connect(list, &QAbstractItemModel::rowsAboutToBeMoved, this, stale);
	connect(list, &QAbstractItemModel::dataChanged, this, stale);
	setSourceModel(list);
}

void ContactsFilter::setFilter(const QString &filter)
{
	if (filter == filter_)
		return;
	filter_ = filter;
	if (filter.isEmpty())
		query_.reset();
	else
		query_.emplace(filter);
	invalidateRowsFilter();
	emit filterChanged();
}

bool ContactsFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
	if (!query_)
		return true;
	const QList<QJsonObject> &rows = contacts_.model().rows();
	if (keys_.size() != rows.size()) {
		keys_.clear();
		keys_.reserve(rows.size());
		for (const QJsonObject &row : rows)
			keys_.append(contactsearch::keysOf(row));
	}
	return query_->shows(rows.at(sourceRow), keys_.at(sourceRow));
}
