// The rows of the contacts list (the user's contacts, shared books' and the
// directory's, merged by Contacts): each a ContactRow, whose members are
// roles, with what the contacts page shows of each beside them, computed
// once per row when the screen first asks for it: the record ("contact"),
// the avatar's letter and the line under the name (the number and the
// kind of contact, made again when the language changes). Interface thread
// only.
#pragma once

#include "contactrow.h"
#include "jsonlistmodel.h"
#include "languagechanges.h"
#include "shownrows.h"

#include <QVariantMap>

#include <optional>

class ContactRows : public JsonListModel
{
	Q_OBJECT

public:
	ContactRows();

	int rowCount(const QModelIndex &parent = QModelIndex()) const override;
	QVariant data(const QModelIndex &index, int role) const override;
	QHash<int, QByteArray> roleNames() const override;
	int indexOf(const QString &id) const override;
	/* The row as ContactRow::toJson writes it; empty when none. */
	QJsonObject get(const QString &id) const override;
	QVariantMap item(int row) const override;

	const QList<ContactRow> &rows() const { return rows_.rows(); }
	/* The row, also while the rows change (rows() is then out of step). */
	const ContactRow &rowAt(int row) const { return rows_.at(row); }

	/* Makes the rows those given, in their order: rows whose ids stay
	 * keep their place (a change of content is one dataChanged), the
	 * others go out and come in where they belong, each run in one
	 * notification, however many runs there are. Rows with the same id
	 * twice go out and come in whole (two runs). Never a reset. */
	void merge(const QList<ContactRow> &rows);
	/* The language in force changed: the number lines of every row are
	 * written again now. Unless told so, the list takes a change of
	 * catalogues one event-loop turn later. */
	void retranslate();

private:
	/* What a row shows beside its members, once asked for. */
	struct Shown {
		std::optional<QVariantMap> contact;
		std::optional<QString> initial;
		std::optional<QString> numberLine;
	};

	QVariant member(const ContactRow &row, int role) const;

	/* The rows as spliceRows walks them. */
	struct Merge;

	const int contactRole_;
	ShownRows<ContactRow, Shown> rows_;
	LanguageChanges languageChanges_;
};
