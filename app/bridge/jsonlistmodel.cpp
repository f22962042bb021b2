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
	return parent.isValid() ? 0 : count();
}

QVariant JsonListModel::data(const QModelIndex &index, int role) const
{
	if (!index.isValid() || index.row() < 0 || index.row() >= count())
		return {};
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

void JsonListModel::changedRow(int row)
{
	const QModelIndex at = index(row);
	emit dataChanged(at, at, {});
}

int JsonListModel::upsert(const QJsonObject &obj, bool prepend)
{
	const int i = indexOf(keyOf(obj));
	if (i < 0) {
		const int at = prepend ? 0 : count();
		beginInsertRows(QModelIndex(), at, at);
		rows_.insert(at, obj);
		keys_.insert(at, keyOf(obj));
		Q_ASSERT(keysInStep());
		endInsertRows();
		emit countChanged();
		return at;
	}
	QJsonObject merged = rows_.at(i);
	for (auto it = obj.begin(); it != obj.end(); ++it)
		merged.insert(it.key(), it.value());
	rows_[i] = merged;
	Q_ASSERT(keysInStep());
	changedRow(i);
	return i;
}

bool JsonListModel::remove(const QString &key)
{
	const int i = indexOf(key);
	if (i < 0)
		return false;
	beginRemoveRows(QModelIndex(), i, i);
	rows_.removeAt(i);
	keys_.removeAt(i);
	Q_ASSERT(keysInStep());
	endRemoveRows();
	emit countChanged();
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
	while (suffix < std::min(n - prefix, m - prefix) &&
	       sameKey(n - 1 - suffix, m - 1 - suffix))
		++suffix;

	if (n - prefix - suffix > 0) {
		beginRemoveRows(QModelIndex(), int(prefix),
				int(n - suffix - 1));
		rows_.remove(prefix, n - prefix - suffix);
		keys_.remove(prefix, n - prefix - suffix);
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
		endInsertRows();
	}
	for (qsizetype j = 0; j < m; ++j) {
		if (rows_.at(j) != rows.at(j)) {
			rows_[j] = rows.at(j);
			changedRow(int(j));
		}
	}
	Q_ASSERT(keysInStep());
	if (n != m)
		emit countChanged();
}
