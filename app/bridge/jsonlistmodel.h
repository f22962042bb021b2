// A list model of JSON objects, one object per row, identified by the text
// of one key member; each listed member is one role for the screens.
#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

class JsonListModel : public QAbstractListModel
{
	Q_OBJECT
	Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
	JsonListModel(const QString &keyField, const QList<QString> &roleKeys,
		      QObject *parent = nullptr);

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QHash<int, QByteArray> roleNames() const override;

	/* The objects of a JSON array, as rows for reset. */
	static QList<QJsonObject> rowsOf(const QJsonValue &array);

	/* The rows' number; a subclass that holds its rows itself answers
	 * through rowCount, indexOf, get and item. */
	int count() const { return rowCount(); }
	const QList<QJsonObject> &rows() const { return rows_; }

	virtual int indexOf(const QString &key) const;
	virtual QJsonObject get(const QString &key) const;
	Q_INVOKABLE virtual QVariantMap item(int row) const;

	/* Merges the object into the row of its key, or adds it as a new row
	 * (first or last); returns the row's index. */
	int upsert(const QJsonObject &obj, bool prepend = false);
	bool remove(const QString &key);
	/* Replaces all rows, keeping the rows whose keys line up at both
	 * ends, so that views keep their place when little changed. */
	void reset(const QList<QJsonObject> &rows);

signals:
	void countChanged();

protected:
	QString keyOf(const QJsonObject &row) const;
	/* Called inside the row notifications, once the rows are in place,
	 * so that a subclass keeps what it holds per row in step: rows first
	 * to first + count - 1 came in, went out, or row changed content. */
	virtual void rowsAdded(int first, int count);
	virtual void rowsDropped(int first, int count);
	virtual void rowReplaced(int row);
	virtual void rowMoved(int from, int to);
	/* Adds rows so that the first stands at the index, stores a row's
	 * new content and announces it, takes count rows out from first:
	 * each with one notification. */
	void insertAt(int at, const QList<QJsonObject> &rows);
	void replaceAt(int row, const QJsonObject &obj);
	void removeAt(int first, int n = 1);
	/* Moves one row so that it stands at index to afterwards. */
	void moveAt(int from, int to);
	int roleCount() const { return int(roleKeys_.size()); }
	/* For a subclass that holds its rows itself: the notifications of n
	 * rows coming in at first, of n rows going out from first, or of
	 * every row taken anew (n of them afterwards), around store, which
	 * makes the change. */
	template <typename Store>
	void rowsIn(int first, int n, const Store &store)
	{
		beginInsertRows(QModelIndex(), first, first + n - 1);
		store();
		endInsertRows();
		emit countChanged();
	}
	template <typename Store>
	void rowsOut(int first, int n, const Store &store)
	{
		beginRemoveRows(QModelIndex(), first, first + n - 1);
		store();
		endRemoveRows();
		emit countChanged();
	}
	template <typename Store>
	void rowsAnew(int n, const Store &store)
	{
		const bool countChanges = n != rowCount();
		beginResetModel();
		store();
		endResetModel();
		if (countChanges)
			emit countChanged();
	}

private:
	/* keys_ holds the key text of each row of rows_, in step: for use in
	 * asserts. */
	bool keysInStep() const;
	void changedRow(int row);
	/* reset's rows, kept as the run of rows_ at oldAt that is at newAt
	 * in rows: the rows around it leave and come. */
	void keepRun(const QList<QJsonObject> &rows, qsizetype oldAt, qsizetype newAt, qsizetype run);
	/* reset's end: the rows whose members changed are told, and the
	 * count when it is not before. */
	void emitChanges(const QList<QJsonObject> &rows, qsizetype before);

	const QString keyField_;
	const QList<QString> roleKeys_;
	QList<QJsonObject> rows_;
	/* The key text of each row, in row order, so that a lookup compares
	 * texts instead of decoding every row's key member; every change of
	 * rows_ changes it alike (keysInStep). */
	QList<QString> keys_;
};
