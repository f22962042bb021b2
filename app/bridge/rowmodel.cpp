/*
 * Serves rows of JSON objects as typed roles: declared members are read and converted at each
 * request, computed ones are made by compute on the first request and kept in cache_. Computed
 * roles are numbered after the member roles, in the order given. cache_ and numberKeys_ run
 * parallel to the rows, and the row hooks at the end insert, erase, clear or rotate them to match.
 * The touch methods drop kept values before they emit dataChanged, so that a view that asks again
 * gets fresh ones; merge and insertSorted change the rows themselves.
 */
#include "rowmodel.h"

#include "rowmerge.h"

#include <algorithm>

namespace {

constexpr int firstRole = Qt::UserRole + 1;

} // namespace

RowModel::RowModel(const QString &keyField, const QList<Member> &members,
		   const QList<Computed> &computed, QObject *parent)
	: JsonListModel(keyField,
			[&members] {
				QList<QString> names;
				for (const Member &m : members)
					names.append(m.name);
				return names;
			}(),
			parent),
	  members_(members), languageChanges_([this] { retranslate(); })
{
	Q_ASSERT(computed.size() <= 64);
	for (const Computed &c : computed) {
		if (c.text)
			textRoles_.append(firstRole + roleCount() + int(computed_.size()));
		computed_.append(c.name);
	}
}

QVariant RowModel::data(const QModelIndex &index, int role) const
{
	if (!index.isValid() || index.row() < 0 || index.row() >= count())
		return {};
	const int i = role - firstRole;
	if (i < 0 || i >= roleCount() + computed_.size())
		return {};
	const QJsonObject &row = rows().at(index.row());
	if (i < roleCount()) {
		const Member &m = members_.at(i);
		const QJsonValue v = row.value(m.name);
		QVariant value = v.toVariant();
		// A missing, null or unconvertible value reads as a null of the declared type, so the
		// reader still gets that type.
		if (v.isNull() || v.isUndefined() ||
		    (value.metaType() != m.type && !value.convert(m.type)))
			return QVariant(m.type);
		return value;
	}
	Cache &cache = cache_[size_t(index.row())];
	if (cache.isEmpty())
		cache.resize(computed_.size());
	QVariant &value = cache[i - roleCount()];
	// An invalid value means not made yet, which is also how touchRoles takes a single one back.
	if (!value.isValid())
		value = compute(row, role);
	return value;
}

QHash<int, QByteArray> RowModel::roleNames() const
{
	QHash<int, QByteArray> names = JsonListModel::roleNames();
	for (int j = 0; j < computed_.size(); ++j)
		names.insert(firstRole + roleCount() + j, computed_.at(j));
	return names;
}

int RowModel::role(const QByteArray &name) const
{
	return roleNames().key(name, -1);
}

QByteArray RowModel::computedName(int role) const
{
	const int j = role - firstRole - roleCount();
	return j >= 0 && j < computed_.size() ? computed_.at(j) : QByteArray();
}

QString RowModel::numberKeyOf(const QJsonObject &) const
{
	return {};
}

void RowModel::setSortKey(const QString &member, Qt::SortOrder order)
{
	sortMember_ = member;
	sortOrder_ = order;
}

double RowModel::sortValue(const QJsonObject &row) const
{
	return row.value(sortMember_).toDouble();
}

// Binary search among the rows without skip; an equal value goes after those already there. Take
// 50, 40, 30, 20, descending, with row 1 now 25: skipping it leaves 50, 30, 20, and the search
// ends at 2, the row's place once moved.
int RowModel::sortedPlace(double value, int skip) const
{
	/* The rows but skip stand in order: find the first that the value
	 * goes before. */
	int lo = 0;
	int hi = count() - (skip >= 0 ? 1 : 0);
	const auto at = [&](int i) { return sortValue(rows().at(skip >= 0 && i >= skip ? i + 1 : i)); };
	while (lo < hi) {
		const int mid = (lo + hi) / 2;
		const bool before = sortOrder_ == Qt::DescendingOrder ? value > at(mid) : value < at(mid);
		if (before)
			hi = mid;
		else
			lo = mid + 1;
	}
	return lo;
}

int RowModel::insertSorted(const QJsonObject &row)
{
	const int present = indexOf(keyOf(row));
	const int place = sortedPlace(sortValue(row), present);
	if (present < 0) {
		insertAt(place, {row});
		return place;
	}
	// Replaced before the move, while present is still its row.
	if (rows().at(present) != row)
		replaceAt(present, row);
	moveAt(present, place);
	return place;
}

// What mergeRows walks: its steps act on the model at once, so count and keyAt read the rows as
// the earlier steps left them.
struct RowModel::Merge {
	RowModel &model;
	const QList<QJsonObject> &given;

	int count() const { return model.count(); }
	QString keyAt(int i) const { return model.keyOf(model.rows().at(i)); }
	void removeRun(int first, int n) { model.removeAt(first, n); }
	void insertRun(int at, int n) { model.insertAt(at, given.mid(at, n)); }
	void stays(int j)
	{
		if (model.rows().at(j) != given.at(j))
			model.replaceAt(j, given.at(j));
	}
};

void RowModel::merge(const QList<QJsonObject> &incoming)
{
	Merge walk{*this, incoming};
	// Refused with nothing changed when two given rows share a key or more than 64 runs would go
	// out and come in; the whole list is then reset.
	if (!mergeRows<QString>(walk, int(incoming.size()),
				[&](int j) { return keyOf(incoming.at(j)); }))
		reset(incoming);
	Q_ASSERT(count() == incoming.size());
}

void RowModel::changed(const std::vector<bool> &marked, const QList<int> &roles)
{
	// Neighbouring marks share one signal: marks on rows 1, 2 and 4 give 1 to 2, then 4 alone.
	for (int i = 0; i < int(marked.size()); ++i) {
		if (!marked[size_t(i)])
			continue;
		int last = i;
		while (last + 1 < int(marked.size()) && marked[size_t(last + 1)])
			++last;
		emit dataChanged(index(i), index(last), roles);
		i = last;
	}
}

void RowModel::touchKeys(const QSet<QString> &keys)
{
	if (keys.isEmpty() || computed_.isEmpty())
		return;
	std::vector<bool> marked(size_t(count()), false);
	for (size_t i = 0; i < numberKeys_.size(); ++i)
		if (!numberKeys_[i].isEmpty() && keys.contains(numberKeys_[i])) {
			marked[i] = true;
			cache_[i].clear();
		}
	QList<int> roles;
	for (int j = 0; j < computed_.size(); ++j)
		roles.append(firstRole + roleCount() + j);
	changed(marked, roles);
}

void RowModel::touchRoles(const QList<int> &roles)
{
	if (roles.isEmpty() || count() == 0)
		return;
	// The roles must be computed ones: a member role would give an index below 0.
	for (Cache &cache : cache_)
		if (!cache.isEmpty())
			for (const int r : roles)
				cache[r - firstRole - roleCount()] = QVariant();
	emit dataChanged(index(0), index(count() - 1), roles);
}

void RowModel::retranslate()
{
	languageChanges_.taken();
	touchRoles(textRoles_);
}

// Needs the new rows in place already, as it reads their number keys from them.
void RowModel::rowsAdded(int first, int n)
{
	cache_.insert(cache_.begin() + first, size_t(n), Cache());
	std::vector<QString> keys;
	for (int i = first; i < first + n; ++i)
		keys.push_back(numberKeyOf(rows().at(i)));
	numberKeys_.insert(numberKeys_.begin() + first, keys.begin(), keys.end());
	Q_ASSERT(cacheInStep());
}

void RowModel::rowsDropped(int first, int n)
{
	cache_.erase(cache_.begin() + first, cache_.begin() + first + n);
	numberKeys_.erase(numberKeys_.begin() + first, numberKeys_.begin() + first + n);
	Q_ASSERT(cacheInStep());
}

void RowModel::rowReplaced(int row)
{
	cache_[size_t(row)].clear();
	numberKeys_[size_t(row)] = numberKeyOf(rows().at(row));
}

// to is the row's final place: 1 to 3 turns a b c d into a c d b.
void RowModel::rowMoved(int from, int to)
{
	const auto move = [from, to](auto &v) {
		if (from < to)
			std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
		else
			std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
	};
	move(cache_);
	move(numberKeys_);
}

bool RowModel::cacheInStep() const
{
	return cache_.size() == size_t(count()) && numberKeys_.size() == size_t(count());
}
