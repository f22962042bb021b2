// The rows of the conversations list (chat and text conversations alike),
// newest first by the time of their last message. A row is a
// ConversationRow, shared with the lists it came from; its members are
// roles, and what it shows beside them is computed once per row when the
// screen first asks for it: the time of its last message as the screens
// write it ("when", made again when the language changes or the clock
// turns a minute) and the last
// message on one line ("preview"). Interface thread only.
#pragma once

#include "conversationrow.h"
#include "jsonlistmodel.h"
#include "languagechanges.h"
#include "shownrows.h"

#include <optional>
#include <vector>

class ConversationRows : public JsonListModel
{
	Q_OBJECT

public:
	explicit ConversationRows(QObject *parent = nullptr);

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QHash<int, QByteArray> roleNames() const override;
	int indexOf(const QString &id) const override;
	QJsonObject get(const QString &id) const override;
	QVariantMap item(int row) const override;

	const QList<ConversationRow> &rows() const { return rows_.rows(); }

	/* Makes the rows those given (distinct ids), in their order: rows
	 * whose ids stay keep their place (a change of content is one
	 * dataChanged), rows that go and rows whose order changed go out,
	 * new and moved rows come in where they belong, each run of them in
	 * one notification. Rows with the same id twice, or a new order
	 * that would take many runs, are taken whole (reset). */
	void merge(const QList<ConversationRow> &rows);
	/* The rows, which are those of all at the places listed (rising),
	 * become those at the places wanted (rising): the rows of both stay
	 * as they are, the others go out and come in where they belong, a
	 * run at a time, with no row compared. */
	void showPlaces(const QList<ConversationRow> &all, const std::vector<int> &listed,
			const std::vector<int> &wanted);
	/* The rows of these ids (to their new names), when listed, take
	 * their names. */
	void rename(const QHash<QString, QString> &names);
	/* The language in force changed, its catalogues and its locale
	 * both: the times of every row are written again now. Unless told
	 * so, the list takes a change of catalogues one event-loop turn
	 * later. */
	void retranslate();
	/* A minute of the wall clock turned: the times of every row
	 * ("3 min ago") are written again. */
	void clockTurned();

private:
	/* What a row shows beside its members, once asked for. */
	struct Shown {
		std::optional<QString> when;
		std::optional<QString> preview;
	};

	void insertAt(int at, const QList<ConversationRow> &rows);
	void removeAt(int first, int n);
	void replaceAt(int row, const ConversationRow &with, const QList<int> &roles);
	void resetTo(const QList<ConversationRow> &rows);

	/* The rows as mergeRows walks them. */
	struct Merge;

	const int whenRole_;
	const int previewRole_;
	const int nameRole_;
	ShownRows<ConversationRow, Shown> rows_;
	LanguageChanges languageChanges_;
};
