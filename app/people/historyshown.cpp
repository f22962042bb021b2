#include "historyshown.h"

#include "followrows.h"
#include "history.h"

HistoryShown::HistoryShown(History &history) : history_(history)
{
	connect(&history, &History::sourceChanged, this, &HistoryShown::follow);
	follow();
}

const HistoryRows *HistoryShown::rows() const
{
	return static_cast<const HistoryRows *>(sourceModel());
}

void HistoryShown::follow()
{
	HistoryRows *shown = history_.shown();
	if (sourceModel() == shown)
		return;
	if (sourceModel())
		disconnect(sourceModel(), nullptr, this, nullptr);
	setSourceModel(shown);
	/* A missed flag can change under the filter too. Connected after the
	 * proxy's own handlers: its listeners have the change by then. */
	followRows(shown, this, [this] {
		recount();
		placesMoved();
	});
	connect(shown, &QAbstractItemModel::rowsMoved, this, &HistoryShown::placesMoved);
	connect(shown, &QAbstractItemModel::layoutChanged, this, &HistoryShown::placesMoved);
	headerRole_ = int(shown->roleNames().size()) + Qt::UserRole + 1;
	firstRole_ = headerRole_ + 1;
	dayRole_ = shown->role("dayKey");
	recount();
}

void HistoryShown::recount()
{
	int missed = 0;
	for (const QJsonObject &row : rows()->rows())
		missed += row.value("missed").toBool();
	if (missed == missedCount_)
		return;
	missedCount_ = missed;
	emit missedCountChanged();
}

void HistoryShown::setMissedOnly(bool missedOnly)
{
	if (missedOnly == missedOnly_)
		return;
	missedOnly_ = missedOnly;
	invalidateRowsFilter();
	placesMoved();
	emit missedOnlyChanged();
}

bool HistoryShown::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
	return !missedOnly_ || rows()->rows().at(sourceRow).value("missed").toBool();
}

void HistoryShown::placesMoved()
{
	/* A view makes again only the rows it holds: a few, however long
	 * the list. */
	if (rowCount() > 0)
		emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {headerRole_, firstRole_});
}

QHash<int, QByteArray> HistoryShown::roleNames() const
{
	QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
	names.insert(headerRole_, "header");
	names.insert(firstRole_, "first");
	return names;
}

QVariant HistoryShown::data(const QModelIndex &index, int role) const
{
	if (role != headerRole_ && role != firstRole_)
		return QSortFilterProxyModel::data(index, role);
	if (!index.isValid())
		return {};
	if (index.row() == 0 || role == firstRole_)
		return index.row() == 0;
	return QSortFilterProxyModel::data(index, dayRole_) !=
	       QSortFilterProxyModel::data(this->index(index.row() - 1, 0), dayRole_);
}
