/*
 * Filters a list model by a search, remembering for each source row its folded text and its
 * answer. Three vectors run parallel to the source rows, and the handlers on the source's signals
 * clear, insert, erase, rotate or mark them alongside. setFilter discards the answers that the new
 * search may change, prepares the search and has the proxy ask filterAcceptsRow again, which folds
 * a text or works out an answer only where none is kept.
 */
#include "rowfilter.h"

#include "foldtext.h"
#include "jsonlistmodel.h"

#include <algorithm>

namespace {

template <typename T>
void insertAt(std::vector<T> &v, int first, int n, const T &value)
{
	v.insert(v.begin() + first, size_t(n), value);
}

template <typename T>
void eraseAt(std::vector<T> &v, int first, int n)
{
	v.erase(v.begin() + first, v.begin() + first + n);
}

} // namespace

RowFilter::RowFilter(JsonListModel &rows, QObject *parent) : QSortFilterProxyModel(parent)
{
	/* Connected before the proxy's own handlers, so that the rows it
	 * asks about after a change are answered afresh. */
	connect(&rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
		texts_.clear();
		made_.clear();
		answers_.clear();
	});
	connect(&rows, &QAbstractItemModel::modelReset, this, [this, &rows] {
		texts_.resize(size_t(rows.count()));
		made_.resize(size_t(rows.count()), false);
		answers_.resize(size_t(rows.count()), Answer::Unknown);
	});
	connect(&rows, &QAbstractItemModel::rowsInserted, this,
		[this](const QModelIndex &, int first, int last) {
			insertAt(texts_, first, last - first + 1, QString());
			insertAt(made_, first, last - first + 1, false);
			insertAt(answers_, first, last - first + 1, Answer::Unknown);
		});
	connect(&rows, &QAbstractItemModel::rowsRemoved, this,
		[this](const QModelIndex &, int first, int last) {
			eraseAt(texts_, first, last - first + 1);
			eraseAt(made_, first, last - first + 1);
			eraseAt(answers_, first, last - first + 1);
		});
	connect(&rows, &QAbstractItemModel::rowsMoved, this,
		[this](const QModelIndex &, int first, int last, const QModelIndex &, int before) {
			// before is a place in the list as it stood ahead of the move: row 1 of a b c d moved
			// before row 3 rotates rows 1 to 2 and gives a c b d.
			const auto move = [&](auto &v) {
				if (before > last)
					std::rotate(v.begin() + first, v.begin() + last + 1, v.begin() + before);
				else
					std::rotate(v.begin() + before, v.begin() + first, v.begin() + last + 1);
			};
			move(texts_);
			move(made_);
			move(answers_);
		});
	connect(&rows, &QAbstractItemModel::dataChanged, this,
		[this](const QModelIndex &from, const QModelIndex &to) {
			for (int i = from.row(); i <= to.row(); ++i) {
				made_[size_t(i)] = false;
				answers_[size_t(i)] = Answer::Unknown;
			}
		});
	texts_.resize(size_t(rows.count()));
	made_.resize(size_t(rows.count()), false);
	answers_.resize(size_t(rows.count()), Answer::Unknown);
	// The vectors must have their full size before the proxy can ask about a row, since
	// filterAcceptsRow indexes them unchecked.
	setSourceModel(&rows);
}

void RowFilter::setFilter(const QString &filter)
{
	if (filter == filter_)
		return;
	/* A longer search answers among the rows that answered the shorter
	 * one; any other is asked of every row. */
	const bool narrower = !filter_.isEmpty() && filter.startsWith(filter_) &&
			      narrowsAsTyped(filter_);
	// From "an" to "ann" a kept No still holds and only the Yes rows are asked again; from "an" to
	// "bo" every answer goes.
	for (Answer &a : answers_)
		if (!narrower || a == Answer::Yes)
			a = Answer::Unknown;
	filter_ = filter;
	if (!filter.isEmpty())
		prepare(filter);
	invalidateRowsFilter();
	emit filterChanged();
}

const QString &RowFilter::folded(int sourceRow) const
{
	if (!made_[size_t(sourceRow)]) {
		texts_[size_t(sourceRow)] = foldText(textOf(sourceRow));
		made_[size_t(sourceRow)] = true;
	}
	return texts_[size_t(sourceRow)];
}

void RowFilter::prepare(const QString &search)
{
	words_ = foldText(search).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool RowFilter::answers(int, const QString &text) const
{
	// The words may stand anywhere and in any order, inside longer words too; with no words at all
	// every row answers.
	return std::all_of(words_.begin(), words_.end(),
			   [&](const QString &w) { return text.contains(w); });
}

bool RowFilter::narrowsAsTyped(const QString &) const
{
	return true;
}

bool RowFilter::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
	if (filter_.isEmpty())
		return true;
	Answer &a = answers_[size_t(sourceRow)];
	if (a == Answer::Unknown)
		a = answers(sourceRow, folded(sourceRow)) ? Answer::Yes : Answer::No;
	return a == Answer::Yes;
}
