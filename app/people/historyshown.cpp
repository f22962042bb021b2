#include "historyshown.h"

#include "followrows.h"
#include "history.h"

HistoryShown::HistoryShown(History &history) : history_(history)
{
	connect(&history, &History::sourceChanged, this, &HistoryShown::follow);
	/* A row that comes or goes changes the header of the one after it. */
	connect(this, &QAbstractItemModel::rowsInserted, this,
		[this](const QModelIndex &, int, int last) { headerMoved(last + 1); });
	connect(this, &QAbstractItemModel::rowsRemoved, this,
		[this](const QModelIndex &, int first, int) { headerMoved(first); });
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
	/* A missed flag can change under the filter too. */
	followRows(shown, this, [this] { recount(); });
	headerRole_ = int(shown->roleNames().size()) + Qt::UserRole + 1;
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
	emit missedOnlyChanged();
}

bool HistoryShown::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
	return !missedOnly_ || rows()->rows().at(sourceRow).value("missed").toBool();
}

void HistoryShown::headerMoved(int row)
{
	if (row >= 0 && row < rowCount())
		emit dataChanged(index(row, 0), index(row, 0), {headerRole_});
}

QHash<int, QByteArray> HistoryShown::roleNames() const
{
	QHash<int, QByteArray> names = QSortFilterProxyModel::roleNames();
	names.insert(headerRole_, "header");
	return names;
}

QVariant HistoryShown::data(const QModelIndex &index, int role) const
{
	if (role != headerRole_)
		return QSortFilterProxyModel::data(index, role);
	if (!index.isValid())
		return {};
	if (index.row() == 0)
		return true;
	return QSortFilterProxyModel::data(index, dayRole_) !=
	       QSortFilterProxyModel::data(this->index(index.row() - 1, 0), dayRole_);
}
