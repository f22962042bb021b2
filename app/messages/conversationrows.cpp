/*
 * Presents the conversation rows to the screens as a list model and changes them in runs, so that
 * views need not start over. merge compares by id and content, showPlaces by places alone, and
 * both change the rows through insertAt and removeAt. The time and the one-line preview are
 * computed in data() on first request and kept beside the row. retranslate and clockTurned drop
 * those kept texts before they announce the change, so that the views' next request computes them
 * again.
 */
#include "conversationrows.h"

#include "chatrows.h"

#include "rowmerge.h"
#include "timedrows.h"

namespace {

// A member's role is firstRole plus its place in memberNames(); data() subtracts it again to call
// member().
constexpr int firstRole = Qt::UserRole + 1;

/* The text with every run of white space made one space, as the list's
 * single line shows it. */
QString oneLine(QStringView text)
{
	QString out;
	out.reserve(text.size());
	// A run of white space is only remembered here and written as one space before the next
	// character, so "Hi\n\n there" becomes "Hi there". Runs at the start and the end are kept as
	// one space too.
	bool space = false;
	for (const QChar c : text) {
		if (c.isSpace()) {
			space = true;
			continue;
		}
		if (space)
			out.append(QLatin1Char(' '));
		space = false;
		out.append(c);
	}
	if (space)
		out.append(QLatin1Char(' '));
	return out;
}

// Shared rows are often the same object, and the pointer test then spares comparing the texts.
bool sameRow(const ConversationRow &a, const ConversationRow &b)
{
	return a == b || *a == *b;
}

} // namespace

ConversationRows::ConversationRows(QObject *parent)
	: JsonListModel("id", ConversationFields::memberNames(), parent),
	  whenRole_(firstRole + roleCount()), previewRole_(whenRole_ + 1),
	  nameRole_(firstRole + int(ConversationFields::memberNames().indexOf("name"))),
	  languageChanges_([this] { retranslate(); })
{
}

int ConversationRows::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : rows_.size();
}

QVariant ConversationRows::data(const QModelIndex &index, int role) const
{
	if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
		return {};
	const ConversationFields &row = *rows_.at(index.row());
	if (role >= firstRole && role < whenRole_)
		return row.member(role - firstRole);
	if (role != whenRole_ && role != previewRole_)
		return {};
	// The kept texts are filled in although data() is const: they are a cache, and an unset
	// optional means not asked for since the row came in or the text was dropped.
	Shown &shown = rows_.shownAt(index.row());
	if (role == whenRole_) {
		if (!shown.when)
			shown.when = TimedRows::whenText(row.lastAt, true);
		return *shown.when;
	}
	if (!shown.preview)
		shown.preview = oneLine(chatrows::lastWords(row));
	return *shown.preview;
}

QHash<int, QByteArray> ConversationRows::roleNames() const
{
	QHash<int, QByteArray> names = JsonListModel::roleNames();
	names.insert(whenRole_, "when");
	names.insert(previewRole_, "preview");
	return names;
}

int ConversationRows::indexOf(const QString &id) const
{
	for (int i = 0; i < rows_.size(); ++i)
		if (rows_.at(i)->id() == id)
			return i;
	return -1;
}

QJsonObject ConversationRows::get(const QString &id) const
{
	const int i = indexOf(id);
	return i < 0 ? QJsonObject() : rows_.at(i)->toJson();
}

QVariantMap ConversationRows::item(int row) const
{
	if (row < 0 || row >= rows_.size())
		return {};
	return rows_.at(row)->toJson().toVariantMap();
}

void ConversationRows::insertAt(int at, const QList<ConversationRow> &rows)
{
	if (rows.isEmpty())
		return;
	rowsIn(at, int(rows.size()), [&] { rows_.insert(at, rows); });
}

void ConversationRows::removeAt(int first, int n)
{
	if (n <= 0)
		return;
	rowsOut(first, n, [&] { rows_.remove(first, n); });
}

void ConversationRows::replaceAt(int row, const ConversationRow &with, const QList<int> &roles)
{
	rows_.replace(row, with);
	emit dataChanged(index(row), index(row), roles);
}

void ConversationRows::resetTo(const QList<ConversationRow> &rows)
{
	rowsAnew(int(rows.size()), [&] { rows_.reset(rows); });
}

/* A row that stays takes the given copy, so that one copy of it is kept. */
struct ConversationRows::Merge {
	ConversationRows &model;
	const QList<ConversationRow> &given;

	int count() const { return model.rows_.size(); }
	QStringView keyAt(int i) const { return model.rows_.at(i)->id(); }
	void removeRun(int first, int n) { model.removeAt(first, n); }
	void insertRun(int at, int n) { model.insertAt(at, given.mid(at, n)); }
	void stays(int j)
	{
		// At this point place j means the same id in both lists. Changed content is announced with
		// an empty role list, which Qt reads as all roles; equal content only swaps the pointer,
		// with no signal.
		if (!sameRow(model.rows_.at(j), given.at(j)))
			model.replaceAt(j, given.at(j), {});
		else
			model.rows_.share(j, given.at(j));
	}
};

void ConversationRows::merge(const QList<ConversationRow> &incoming)
{
	/* The keys are views of the ids of the rows given, which hold them
	 * meanwhile. */
	Merge walk{*this, incoming};
	if (!mergeRows<QStringView>(walk, int(incoming.size()),
				    [&incoming](int j) { return incoming.at(j)->id(); }))
		resetTo(incoming);
	Q_ASSERT(rows_.size() == incoming.size());
}

void ConversationRows::showPlaces(const QList<ConversationRow> &all, const std::vector<int> &listed,
				  const std::vector<int> &wanted)
{
	Q_ASSERT(size_t(rows_.size()) == listed.size());
	size_t i = 0;
	size_t j = 0;
	int row = 0;
	// Walks both rising lists at once, with row as the place in the model. From listed 0, 2, 3, 5
	// to wanted 0, 1, 5: 0 stays, 1 is inserted at row 1, 2 and 3 are removed together at row 2,
	// and 5 stays.
	while (i < listed.size() || j < wanted.size()) {
		if (i < listed.size() && j < wanted.size() && listed[i] == wanted[j]) {
			++i;
			++j;
			++row;
			continue;
		}
		const bool out = j == wanted.size() || (i < listed.size() && listed[i] < wanted[j]);
		if (out) {
			size_t end = i;
			while (end < listed.size() && (j == wanted.size() || listed[end] < wanted[j]))
				++end;
			// row does not move on, because the rows after the removed run slide up into its
			// place.
			removeAt(row, int(end - i));
			i = end;
			continue;
		}
		QList<ConversationRow> in;
		while (j < wanted.size() && (i == listed.size() || wanted[j] < listed[i]))
			in.append(all.at(wanted[j++]));
		insertAt(row, in);
		row += int(in.size());
	}
}

void ConversationRows::rename(const QHash<QString, QString> &names)
{
	if (names.isEmpty())
		return;
	/* One pass, a run of renamed rows told at a time. */
	int first = -1;
	// Closes the open run, if there is one; end is the place just past it. With rows 2 to 4
	// renamed and 5 not, tell(5) announces 2 to 4. The call after the loop closes a run that
	// reaches the last row.
	const auto tell = [&](int end) {
		if (first >= 0)
			emit dataChanged(index(first), index(end - 1), {nameRole_});
		first = -1;
	};
	for (int i = 0; i < rows_.size(); ++i) {
		const auto name = names.constFind(rows_.at(i)->id().toString());
		if (name == names.constEnd() || rows_.at(i)->name() == *name) {
			tell(i);
			continue;
		}
		rows_.replace(i, renamedRow(rows_.at(i), *name));
		if (first < 0)
			first = i;
	}
	tell(rows_.size());
}

void ConversationRows::retranslate()
{
	languageChanges_.taken();
	if (rows_.size() == 0)
		return;
	// The preview goes as well as the time, since lastWords words it in the language in force.
	rows_.forgetShown([](Shown &shown) {
		shown.when.reset();
		shown.preview.reset();
	});
	emit dataChanged(index(0), index(rows_.size() - 1), {whenRole_, previewRole_});
}

void ConversationRows::clockTurned()
{
	if (rows_.size() == 0)
		return;
	// The preview does not depend on the clock and is kept.
	rows_.forgetShown([](Shown &shown) { shown.when.reset(); });
	emit dataChanged(index(0), index(rows_.size() - 1), {whenRole_});
}
