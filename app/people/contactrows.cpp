/*
 * Serves contact rows to the views and makes the costlier values of a row when they are first
 * asked for. data answers the plain members from the row itself and keeps the contact map, the
 * initial and the number line beside it once made. merge brings in a new list through Merge, which
 * spliceRows drives from the front with runs to remove, insert or keep. retranslate drops the
 * remembered number lines, so that they are made again in the new language.
 */
#include "contactrows.h"

#include "numberforms.h"
#include "rowmerge.h"

#include <QCoreApplication>

namespace {

constexpr int firstRole = Qt::UserRole + 1;

/* The members as roles, in role order; the computed roles follow. */
const QList<QString> memberNames = {"id", "name", "number", "source", "favorite", "bookName"};

// Offsets from firstRole, in the order of memberNames. A name added or moved in one must be added
// or moved in the other, or member answers a role with the wrong value.
enum Member { Id, Name, Number, Source, Favorite, BookName };

QString initialOf(const QString &name)
{
	if (name.isEmpty())
		return QStringLiteral("?");
	/* The first character, a pair of surrogates included. */
	return name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
}

QString numberLineOf(const ContactRow &row)
{
	const QString pretty = numberforms::prettyNumber(row.number);
	switch (row.source) {
	case ContactRow::Source::Shared:
		return pretty + QStringLiteral("  ·  ") + row.bookName;
	case ContactRow::Source::Directory:
		return pretty + QStringLiteral("  ·  ") +
		       QCoreApplication::translate("ContactRow", "Directory");
	case ContactRow::Source::Local:
		break;
	}
	return pretty;
}

} // namespace

/* The list spliced from its front into the given rows (spliceRows); rows that stay
 * and changed are told a run at a time. */
struct ContactRows::Merge {
	ContactRows &model;
	const QList<ContactRow> &given;
	int changedFirst = -1;
	int changedLast = -1;

	int count() const { return model.rows_.size(); }
	const QString &keyAt(int i) const { return model.rows_.at(i).id; }
	void removeRun(int first, int n)
	{
		Q_ASSERT(first == model.rows_.spliced());
		// Changed rows held back so far lie before this run and are told first, so views hear of
		// changes in row order.
		tellChanged();
		model.rowsOut(first, n, [&] { model.rows_.dropNext(n); });
	}
	void insertRun(int at, int n)
	{
		Q_ASSERT(at == model.rows_.spliced());
		tellChanged();
		model.rowsIn(at, n, [&] { model.rows_.put(given.cbegin() + at, given.cbegin() + at + n); });
	}
	void stays(int j)
	{
		Q_ASSERT(j == model.rows_.spliced());
		if (model.rows_.at(j) == given.at(j)) {
			model.rows_.takeNext();
			return;
		}
		model.rows_.takeNext(given.at(j));
		// Neighbours share one signal. With rows 3, 4 and 7 changed, 4 joins 3; at 7 changedLast
		// is 4 and not 6, so 3 to 4 is told and a new run starts at 7.
		if (changedLast != j - 1)
			tellChanged();
		if (changedFirst < 0)
			changedFirst = j;
		changedLast = j;
	}
	void tellChanged()
	{
		// The empty role list tells views that any role may have changed.
		if (changedFirst >= 0)
			emit model.dataChanged(model.index(changedFirst), model.index(changedLast), {});
		changedFirst = changedLast = -1;
	}
};

// The three computed roles take the numbers from contactRole_ on, so the base must have its
// members before roleCount() is asked.
ContactRows::ContactRows()
	: JsonListModel("id", memberNames), contactRole_(firstRole + roleCount()),
	  languageChanges_([this] { retranslate(); })
{
}

int ContactRows::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : rows_.size();
}

QVariant ContactRows::member(const ContactRow &row, int role) const
{
	switch (role - firstRole) {
	case Id:
		return row.id;
	case Name:
		return row.name;
	case Number:
		return row.number;
	case Source:
		return row.sourceName();
	case Favorite:
		return row.favorite;
	case BookName:
		return row.bookName;
	}
	return {};
}

QVariant ContactRows::data(const QModelIndex &index, int role) const
{
	if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
		return {};
	const ContactRow &row = rows_.at(index.row());
	if (role >= firstRole && role < contactRole_)
		return member(row, role);
	// The tests below ask whether a value was made, not whether it is empty, so a directory row's
	// empty contact map is remembered too.
	Shown &shown = rows_.shownAt(index.row());
	switch (role - contactRole_) {
	case 0:
		if (!shown.contact)
			shown.contact = row.recordObject().toVariantMap();
		return *shown.contact;
	case 1:
		if (!shown.initial)
			shown.initial = initialOf(row.name);
		return *shown.initial;
	case 2:
		if (!shown.numberLine)
			shown.numberLine = numberLineOf(row);
		return *shown.numberLine;
	}
	return {};
}

QHash<int, QByteArray> ContactRows::roleNames() const
{
	QHash<int, QByteArray> names = JsonListModel::roleNames();
	names.insert(contactRole_, "contact");
	names.insert(contactRole_ + 1, "initial");
	names.insert(contactRole_ + 2, "numberLine");
	return names;
}

int ContactRows::indexOf(const QString &id) const
{
	for (int i = 0; i < rows_.size(); ++i)
		if (rows_.at(i).id == id)
			return i;
	return -1;
}

QJsonObject ContactRows::get(const QString &id) const
{
	const int i = indexOf(id);
	return i < 0 ? QJsonObject() : rows_.at(i).toJson();
}

QVariantMap ContactRows::item(int row) const
{
	if (row < 0 || row >= rows_.size())
		return {};
	return rows_.at(row).toJson().toVariantMap();
}

void ContactRows::merge(const QList<ContactRow> &rows)
{
	/* The list is never taken anew, which would make every row the
	 * screen shows again: rows come and go a run at a time, each run
	 * costing the rows it moves. */
	Merge walk{*this, rows};
	rows_.beginSplice(rows.size());
	if (!spliceRows<QString>(walk, int(rows.size()), [&rows](int j) { return rows.at(j).id; })) {
		/* An id twice: the rows go, and the given ones come. */
		if (rows_.size() > 0)
			walk.removeRun(0, rows_.size());
		if (!rows.isEmpty())
			walk.insertRun(0, int(rows.size()));
	}
	// No later row ends the last run of changed rows, so it is told here.
	walk.tellChanged();
	rows_.endSplice();
	Q_ASSERT(rows_.rows() == rows);
}

void ContactRows::retranslate()
{
	languageChanges_.taken();
	// An empty list has no first and last row for the signal to name.
	if (rows_.size() == 0)
		return;
	// Of the remembered values, the number line is the one with a translated word. It is dropped
	// before the signal, since a view may read the role at once and would get the old text.
	rows_.forgetShown([](Shown &shown) { shown.numberLine.reset(); });
	emit dataChanged(index(0), index(rows_.size() - 1), {contactRole_ + 2});
}
