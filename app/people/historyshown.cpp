/*
 * A filter over the history's rows that adds two computed roles and keeps a count of missed calls.
 * follow() binds it to the current source, and the order of its connections matters: holdNew()
 * runs before the proxy takes new rows, recount() and placesMoved() after. The filter reads held_
 * and missedOnly_, so the setters change these first, then invalidate the filter, then call
 * placesMoved().
 */
#include "historyshown.h"

#include "history.h"
#include "timetexts.h"
#include "wallclock.h"

#include <algorithm>

HistoryShown::HistoryShown(History &history) : history_(history)
{
	connect(&history, &History::sourceChanged, this, &HistoryShown::follow);
	connect(&tick_, &MinuteTick::turned, this,
		[this](bool newDay) { history_.shown()->clockTurned(newDay); });
	tick_.countFrom([this] {
		return rows()->endsAfter(wallclock::now().toSecsSinceEpoch() - TimeTexts::countedSeconds);
	});
	// sourceChanged() tells only of later changes, so the first source is bound here; until then
	// rows() is null.
	follow();
}

void HistoryShown::setOnScreen(bool onScreen)
{
	if (onScreen == tick_.shown())
		return;
	tick_.setShown(onScreen);
	emit onScreenChanged();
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
	// Ids held from the former source mean nothing in the new one. No filter run is needed for it,
	// as setSourceModel() resets the proxy.
	held_.clear();
	/* Before the proxy's own handler, which asks the filter about them. */
	connect(shown, &QAbstractItemModel::rowsInserted, this,
		[this](const QModelIndex &, int first, int last) { holdNew(first, last); });
	setSourceModel(shown);
	/* Its times were made when it was last shown, maybe long ago. */
	shown->clockTurned(true);
	/* A missed flag can change under the filter too. Connected after the
	 * proxy's own handlers: its listeners have the change by then. A
	 * change of other roles (a name, a time) moves no header. */
	const auto recountAndPlace = [this] {
		recount();
		placesMoved();
		tick_.recount();
	};
	for (const auto rowsChanged : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
		connect(shown, rowsChanged, this, recountAndPlace);
	connect(shown, &QAbstractItemModel::modelReset, this, recountAndPlace);
	const QList<int> placing{shown->role("missed"), shown->role("dayKey")};
	connect(shown, &QAbstractItemModel::dataChanged, this,
		[recountAndPlace, placing](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
			// An empty list of roles means that any role may have changed.
			if (roles.isEmpty() || std::any_of(placing.begin(), placing.end(),
							   [&roles](int r) { return roles.contains(r); }))
				recountAndPlace();
		});
	connect(shown, &QAbstractItemModel::rowsMoved, this, &HistoryShown::placesMoved);
	connect(shown, &QAbstractItemModel::layoutChanged, this, &HistoryShown::placesMoved);
	// The added roles are numbered from the source's count of roles, so they are worked out again
	// for each source: with 20 roles, header is Qt::UserRole + 21 and first is Qt::UserRole + 22.
	headerRole_ = int(shown->roleNames().size()) + Qt::UserRole + 1;
	firstRole_ = headerRole_ + 1;
	dayRole_ = shown->role("dayKey");
	recount();
	tick_.recount();
}

void HistoryShown::setHolding(bool holding)
{
	if (holding == holding_)
		return;
	holding_ = holding;
	if (!holding && !held_.isEmpty()) {
		// Emptied first, because the filter run that follows reads held_ to decide which rows to
		// list.
		held_.clear();
		invalidateRowsFilter();
		placesMoved();
	}
	emit holdingChanged();
}

// rowCount() is still the proxy's count from before these rows, as this runs ahead of its own
// handler. Ids are kept rather than row numbers, which shift with the next insertion.
void HistoryShown::holdNew(int first, int last)
{
	/* Into an empty list, nothing moves. */
	if (!holding_ || rowCount() == 0)
		return;
	const QList<QJsonObject> &calls = rows()->rows();
	for (int i = first; i <= last; ++i)
		held_.insert(calls.at(i).value("id").toString());
}

void HistoryShown::recount()
{
	int missed = 0;
	// Counted over the source, so calls that are held or filtered out count too.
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
	const QJsonObject &row = rows()->rows().at(sourceRow);
	if (!held_.isEmpty() && held_.contains(row.value("id").toString()))
		return false;
	return !missedOnly_ || row.value("missed").toBool();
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
	// The row above is taken from the filtered list, not the source: listed days A, A, B give
	// true, false, true, and a day whose newest call is left out still gets its header.
	return QSortFilterProxyModel::data(index, dayRole_) !=
	       QSortFilterProxyModel::data(this->index(index.row() - 1, 0), dayRole_);
}
