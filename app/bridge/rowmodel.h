// The model of a list the user scrolls. Its rows are JSON objects (it is a
// JsonListModel, so that whatever reads the rows keeps working); the
// members it lists are typed roles, and what a row shows is a role computed
// on demand and kept per row until the change that affects it: a change for
// some number keys touches the rows of those keys, a change of language the
// text roles of every row. A whole list comes in through merge, which keeps
// the rows that stay where they are and adds, removes and moves the others
// in place; one row comes in at its place by its sort key, a plain number.
// Interface thread only.
#pragma once

#include "jsonlistmodel.h"
#include "languagechanges.h"

#include <QList>
#include <QMetaType>
#include <QSet>

#include <vector>

class RowModel : public JsonListModel
{
	Q_OBJECT

public:
	/* A role read from a member of the row, as a value of the type; a
	 * member that the row lacks (or holds null) reads as the type's
	 * empty value. */
	struct Member {
		QString name;
		QMetaType type;
	};
	/* A role that compute() makes; a text one reads the language in
	 * force, and is made again when it changes. */
	struct Computed {
		QByteArray name;
		bool text = false;
	};

	RowModel(const QString &keyField, const QList<Member> &members,
		 const QList<Computed> &computed, QObject *parent = nullptr);

	QVariant data(const QModelIndex &index, int role) const override;
	QHash<int, QByteArray> roleNames() const override;

	/* The role of that name; -1 when none. */
	int role(const QByteArray &name) const;
	/* The name of a computed role; empty for any other. */
	QByteArray computedName(int role) const;

	/* Rows in order of a numeric member, the largest first for
	 * Qt::DescendingOrder, for insertSorted. */
	void setSortKey(const QString &member, Qt::SortOrder order);
	/* Adds the row at its place by its sort key (after the rows of the
	 * same key), or, when its key is there, stores it over that row and
	 * moves it to its place; returns where it stands. */
	int insertSorted(const QJsonObject &row);
	/* Makes the rows those given (distinct keys), in their order: rows
	 * whose keys stay keep their place (a change of content is one
	 * dataChanged), rows that go and rows whose order changed go out,
	 * new and moved rows come in where they belong, each run of them in
	 * one notification. Rows with the same key twice, or a new order
	 * that would take many runs, are taken whole (reset). */
	void merge(const QList<QJsonObject> &rows);

	/* The rows whose number key is one of keys: their computed roles
	 * are made again, one dataChanged per run of such rows. */
	void touchKeys(const QSet<QString> &keys);
	/* These computed roles of every row are made again. */
	void touchRoles(const QList<int> &roles);
	/* The computed roles that read the language in force. */
	QList<int> textRoles() const { return textRoles_; }
	/* The language in force changed, its catalogues and its locale
	 * both: the text roles of every row are made again now, in the
	 * frame of the change. Unless told so, a model takes a change of
	 * catalogues one event-loop turn later. */
	void retranslate();

protected:
	/* The value of a computed role for the row. */
	virtual QVariant compute(const QJsonObject &row, int role) const = 0;
	/* The number key of the row, for touchKeys; empty by default. */
	virtual QString numberKeyOf(const QJsonObject &row) const;

	void rowsAdded(int first, int count) override;
	void rowsDropped(int first, int count) override;
	void rowReplaced(int row) override;
	void rowMoved(int from, int to) override;

private:
	/* The computed values of one row, by role; those not made yet are
	 * invalid. */
	using Cache = QList<QVariant>;

	double sortValue(const QJsonObject &row) const;
	/* Where a row of that sort value goes, among the rows but skip. */
	int sortedPlace(double value, int skip) const;
	/* Emits dataChanged for each run of the marked rows. */
	void changed(const std::vector<bool> &marked, const QList<int> &roles);
	bool cacheInStep() const;

	/* The rows as mergeRows walks them. */
	struct Merge;

	const QList<Member> members_;
	QList<QByteArray> computed_;
	QList<int> textRoles_;
	QString sortMember_;
	Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
	/* By row, in step with the rows (cacheInStep). */
	mutable std::vector<Cache> cache_;
	std::vector<QString> numberKeys_;
	LanguageChanges languageChanges_;
};
