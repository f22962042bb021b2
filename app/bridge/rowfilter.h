// The rows of a list that answer a search: a proxy over a list model that
// matches each row by a folded text of its own (without accents, in lower
// case), made once per row and kept until the row changes. A search that
// extends the one before (a key typed at its end) looks only at the rows
// that answered that one, unless the subclass says that the search answers
// more as it is typed further. What answers is the subclass's to say; by
// default a row answers when every word of the search is in its text.
// Interface thread only.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>

#include <vector>

class JsonListModel;

class RowFilter : public QSortFilterProxyModel
{
	Q_OBJECT
	Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
	explicit RowFilter(JsonListModel &rows, QObject *parent = nullptr);

	QString filter() const { return filter_; }
	/* The search as typed; empty shows every row. */
	void setFilter(const QString &filter);

signals:
	void filterChanged();

protected:
	/* The text of the row that a search reads (folded here). */
	virtual QString textOf(int sourceRow) const = 0;
	/* Makes ready the search as typed (not empty), once for every row
	 * it is asked of; by default its folded words. */
	virtual void prepare(const QString &search);
	/* Whether the row, of that folded text, answers the search made
	 * ready; by default whether every word is in the text. */
	virtual bool answers(int sourceRow, const QString &text) const;
	/* Whether every search typed further from this one (not empty)
	 * answers only rows that this one answers; by default it does. */
	virtual bool narrowsAsTyped(const QString &search) const;
	bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
	enum class Answer : char { Unknown, No, Yes };

	const QString &folded(int sourceRow) const;

	QString filter_;
	QStringList words_;
	/* By source row: the folded text (empty until made; made is
	 * marked apart) and the answer to the search in force. */
	mutable std::vector<QString> texts_;
	mutable std::vector<bool> made_;
	mutable std::vector<Answer> answers_;
};
