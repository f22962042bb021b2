/*
 * Holds JSON objects and their key texts in two parallel lists and wraps each change in the row
 * notifications that Qt views need. Adding, merging and removing look a row up by key and use
 * small edit helpers. A reset instead compares old and new keys, keeps the rows that line up,
 * removes and inserts the others, then rewrites rows whose content differs. Both lists change
 * before the subclass hooks run, and the hooks run before the views hear that the change is
 * complete.
 */
#include "jsonlistmodel.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr int firstRole = Qt::UserRole + 1;

} // namespace

JsonListModel::JsonListModel(const QString &keyField,
			     const QList<QString> &roleKeys, QObject *parent)
	: QAbstractListModel(parent), keyField_(keyField), roleKeys_(roleKeys)
{
}

int JsonListModel::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : int(rows_.size());
}

QVariant JsonListModel::data(const QModelIndex &index, int role) const
{
	if (!index.isValid() || index.row() < 0 || index.row() >= count())
		return {};
	// Roles follow the order of roleKeys_: the third key answers to Qt::UserRole + 3. Any other
	// role, Qt::DisplayRole included, gives an invalid value.
	const int i = role - firstRole;
	if (i < 0 || i >= roleKeys_.size())
		return {};
	return rows_.at(index.row()).value(roleKeys_.at(i)).toVariant();
}

QHash<int, QByteArray> JsonListModel::roleNames() const
{
	QHash<int, QByteArray> names;
	for (int i = 0; i < roleKeys_.size(); ++i)
		names.insert(firstRole + i, roleKeys_.at(i).toUtf8());
	return names;
}

QList<QJsonObject> JsonListModel::rowsOf(const QJsonValue &array)
{
	QList<QJsonObject> rows;
	const QJsonArray a = array.toArray();
	for (const QJsonValue &v : a)
		rows.append(v.toObject());
	return rows;
}

QString JsonListModel::keyOf(const QJsonObject &row) const
{
	// A key member that is missing or not a string gives an empty text, so such rows share one key
	// and a lookup finds the first.
	return row.value(keyField_).toString();
}

int JsonListModel::indexOf(const QString &key) const
{
	return int(keys_.indexOf(key));
}

QJsonObject JsonListModel::get(const QString &key) const
{
	const int i = indexOf(key);
	return i < 0 ? QJsonObject() : rows_.at(i);
}

QVariantMap JsonListModel::item(int row) const
{
	if (row < 0 || row >= count())
		return {};
	return rows_.at(row).toVariantMap();
}

bool JsonListModel::keysInStep() const
{
	if (keys_.size() != rows_.size())
		return false;
	for (qsizetype i = 0; i < rows_.size(); ++i)
		if (keys_.at(i) != keyOf(rows_.at(i)))
			return false;
	return true;
}

void JsonListModel::rowsAdded(int, int) {}
void JsonListModel::rowsDropped(int, int) {}
void JsonListModel::rowReplaced(int) {}
void JsonListModel::rowMoved(int, int) {}

void JsonListModel::changedRow(int row)
{
	// The hook goes first, so that a view reading in answer to dataChanged meets a subclass
	// already in step. The empty role list means that any role may have changed.
	rowReplaced(row);
	const QModelIndex at = index(row);
	emit dataChanged(at, at, {});
}

void JsonListModel::insertAt(int at, const QList<QJsonObject> &rows)
{
	const int n = int(rows.size());
	// The last index is inclusive: three rows at 2 are announced as 2 to 4, so rows must hold at
	// least one.
	beginInsertRows(QModelIndex(), at, at + n - 1);
	rows_.insert(at, n, QJsonObject());
	keys_.insert(at, n, QString());
	for (int j = 0; j < n; ++j) {
		rows_[at + j] = rows.at(j);
		keys_[at + j] = keyOf(rows.at(j));
	}
	Q_ASSERT(keysInStep());
	rowsAdded(at, n);
	endInsertRows();
	emit countChanged();
}

void JsonListModel::replaceAt(int row, const QJsonObject &obj)
{
	// keys_ is left alone, so obj must carry the key text the row already has.
	rows_[row] = obj;
	Q_ASSERT(keysInStep());
	changedRow(row);
}

void JsonListModel::removeAt(int first, int n)
{
	beginRemoveRows(QModelIndex(), first, first + n - 1);
	rows_.remove(first, n);
	keys_.remove(first, n);
	Q_ASSERT(keysInStep());
	rowsDropped(first, n);
	endRemoveRows();
	emit countChanged();
}

void JsonListModel::moveAt(int from, int to)
{
	// Qt refuses a move of a row onto itself, and endMoveRows may not follow a refused begin.
	if (from == to)
		return;
	/* The model's notification names the place before which the row
	 * goes, counted before the move. */
	beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
	rows_.move(from, to);
	keys_.move(from, to);
	Q_ASSERT(keysInStep());
	rowMoved(from, to);
	endMoveRows();
}

int JsonListModel::upsert(const QJsonObject &obj, bool prepend)
{
	const int i = indexOf(keyOf(obj));
	if (i < 0) {
		const int at = prepend ? 0 : count();
		insertAt(at, {obj});
		return at;
	}
	// Members that obj lacks keep their old values, and the row is announced even when nothing
	// differs.
	QJsonObject merged = rows_.at(i);
	for (auto it = obj.begin(); it != obj.end(); ++it)
		merged.insert(it.key(), it.value());
	replaceAt(i, merged);
	return i;
}

bool JsonListModel::remove(const QString &key)
{
	const int i = indexOf(key);
	if (i < 0)
		return false;
	removeAt(i);
	return true;
}

void JsonListModel::reset(const QList<QJsonObject> &rows)
{
	const qsizetype n = rows_.size();
	const qsizetype m = rows.size();
	const auto sameKey = [this, &rows](qsizetype oldRow, qsizetype newRow) {
		return rows_.at(oldRow).value(keyField_) ==
		       rows.at(newRow).value(keyField_);
	};

	qsizetype prefix = 0;
	while (prefix < std::min(n, m) && sameKey(prefix, prefix))
		++prefix;
	qsizetype suffix = 0;
	// The bound keeps the suffix off rows the prefix has taken: from A A to A, the prefix is 1 and
	// the suffix stays 0.
	while (suffix < std::min(n - prefix, m - prefix) &&
	       sameKey(n - 1 - suffix, m - 1 - suffix))
		++suffix;

	/* A list that slid (a window of rows going back or forth): its
	 * first rows found further down the new ones, or the new first rows
	 * further down it. The rows of that run stay, with their places in
	 * a view; those before and after it leave and come. */
	if (!prefix && !suffix && n && m) {
		// Old A B C and new B C D give oldAt 1, newAt 0 and a run of 2; the other way round it is
		// oldAt 0, newAt 1. When neither list holds the other's first key, newAt is m, the run is
		// 0 and every row is replaced below.
		qsizetype oldAt = keys_.indexOf(keyOf(rows.first()));
		qsizetype newAt = 0;
		if (oldAt < 0) {
			const QString first = keys_.first();
			oldAt = 0;
			newAt = std::find_if(rows.begin(), rows.end(), [&](const QJsonObject &r) {
					return keyOf(r) == first;
				}) - rows.begin();
		}
		qsizetype run = 0;
		while (newAt < m && oldAt + run < n && newAt + run < m &&
		       sameKey(oldAt + run, newAt + run))
			++run;
		if (run) {
			keepRun(rows, oldAt, newAt, run);
			emitChanges(rows, n);
			return;
		}
	}

	// From A B C D to A X D, prefix and suffix are both 1: rows 1 to 2 go out, then a new row 1
	// comes in.
	if (n - prefix - suffix > 0) {
		beginRemoveRows(QModelIndex(), int(prefix),
				int(n - suffix - 1));
		rows_.remove(prefix, n - prefix - suffix);
		keys_.remove(prefix, n - prefix - suffix);
		rowsDropped(int(prefix), int(n - prefix - suffix));
		endRemoveRows();
	}
	if (m - prefix - suffix > 0) {
		beginInsertRows(QModelIndex(), int(prefix),
				int(m - suffix - 1));
		rows_.insert(prefix, m - prefix - suffix, QJsonObject());
		keys_.insert(prefix, m - prefix - suffix, QString());
		for (qsizetype j = prefix; j < m - suffix; ++j) {
			rows_[j] = rows.at(j);
			keys_[j] = keyOf(rows.at(j));
		}
		rowsAdded(int(prefix), int(m - prefix - suffix));
		endInsertRows();
	}
	emitChanges(rows, n);
}

void JsonListModel::keepRun(const QList<QJsonObject> &rows, qsizetype oldAt, qsizetype newAt,
			    qsizetype run)
{
	const qsizetype n = rows_.size();
	const qsizetype m = rows.size();
	// The tail goes first, while oldAt still counts from the old start.
	if (n - oldAt - run > 0) {
		beginRemoveRows(QModelIndex(), int(oldAt + run), int(n - 1));
		rows_.remove(oldAt + run, n - oldAt - run);
		keys_.remove(oldAt + run, n - oldAt - run);
		rowsDropped(int(oldAt + run), int(n - oldAt - run));
		endRemoveRows();
	}
	if (oldAt > 0) {
		beginRemoveRows(QModelIndex(), 0, int(oldAt - 1));
		rows_.remove(0, oldAt);
		keys_.remove(0, oldAt);
		rowsDropped(0, int(oldAt));
		endRemoveRows();
	}
	const auto comeIn = [&](qsizetype at, qsizetype from, qsizetype count) {
		if (count <= 0)
			return;
		beginInsertRows(QModelIndex(), int(at), int(at + count - 1));
		rows_.insert(at, count, QJsonObject());
		keys_.insert(at, count, QString());
		for (qsizetype j = 0; j < count; ++j) {
			rows_[at + j] = rows.at(from + j);
			keys_[at + j] = keyOf(rows.at(from + j));
		}
		rowsAdded(int(at), int(count));
		endInsertRows();
	};
	// With the front in place the run starts at newAt, so the tail has the same index in both
	// lists.
	comeIn(0, 0, newAt);
	comeIn(newAt + run, newAt + run, m - newAt - run);
}

void JsonListModel::emitChanges(const QList<QJsonObject> &rows, qsizetype before)
{
	const qsizetype m = rows.size();
	for (qsizetype j = 0; j < m; ++j) {
		if (rows_.at(j) != rows.at(j)) {
			rows_[j] = rows.at(j);
			changedRow(int(j));
		}
	}
	Q_ASSERT(keysInStep());
	// The removals and insertions of reset emit no countChanged themselves, so it comes once, at
	// the end.
	if (before != m)
		emit countChanged();
}
