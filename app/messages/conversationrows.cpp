#include "conversationrows.h"

#include "longestrise.h"
#include "timedrows.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>

#include <iterator>

namespace {

constexpr int firstRole = Qt::UserRole + 1;

/* The text with every run of white space made one space, as the list's
 * single line shows it. */
QString oneLine(QStringView text)
{
	QString out;
	out.reserve(text.size());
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

bool sameRow(const ConversationRow &a, const ConversationRow &b)
{
	return a == b || *a == *b;
}

} // namespace

ConversationRows::ConversationRows(QObject *parent)
	: JsonListModel("id", ConversationFields::memberNames(), parent),
	  whenRole_(firstRole + roleCount()), previewRole_(whenRole_ + 1),
	  nameRole_(firstRole + int(ConversationFields::memberNames().indexOf("name")))
{
	languageChanged_.setSingleShot(true);
	languageChanged_.setInterval(0);
	connect(&languageChanged_, &QTimer::timeout, this, &ConversationRows::retranslate);
	if (QCoreApplication *app = QCoreApplication::instance())
		app->installEventFilter(this);
}

int ConversationRows::rowCount(const QModelIndex &parent) const
{
	return parent.isValid() ? 0 : int(rows_.size());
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
	Shown &shown = shownAt(index.row());
	if (role == whenRole_) {
		if (!shown.when)
			shown.when = TimedRows::whenText(row.lastAt);
		return *shown.when;
	}
	if (!shown.preview)
		shown.preview = oneLine(row.lastBody());
	return *shown.preview;
}

ConversationRows::Shown &ConversationRows::shownAt(int row) const
{
	std::unique_ptr<Shown> &shown = shown_[size_t(row)];
	if (!shown)
		shown = std::make_unique<Shown>();
	return *shown;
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
	beginInsertRows({}, at, at + int(rows.size()) - 1);
	rows_.insert(at, rows.size(), nullptr);
	std::copy(rows.cbegin(), rows.cend(), rows_.begin() + at);
	std::vector<std::unique_ptr<Shown>> unasked(size_t(rows.size()));
	shown_.insert(shown_.begin() + at, std::make_move_iterator(unasked.begin()),
		      std::make_move_iterator(unasked.end()));
	endInsertRows();
	emit countChanged();
}

void ConversationRows::removeAt(int first, int n)
{
	if (n <= 0)
		return;
	beginRemoveRows({}, first, first + n - 1);
	rows_.remove(first, n);
	shown_.erase(shown_.begin() + first, shown_.begin() + first + n);
	endRemoveRows();
	emit countChanged();
}

void ConversationRows::replaceAt(int row, const ConversationRow &with, const QList<int> &roles)
{
	rows_[row] = with;
	shown_[size_t(row)].reset();
	emit dataChanged(index(row), index(row), roles);
}

void ConversationRows::resetTo(const QList<ConversationRow> &rows)
{
	const bool countChanges = rows.size() != rows_.size();
	beginResetModel();
	rows_ = rows;
	shown_.clear();
	shown_.resize(size_t(rows_.size()));
	endResetModel();
	if (countChanges)
		emit countChanged();
}

void ConversationRows::merge(const QList<ConversationRow> &incoming)
{
	/* Views of the ids of the rows given, which hold them meanwhile. */
	QHash<QStringView, int> target;
	target.reserve(incoming.size());
	for (int j = 0; j < incoming.size(); ++j)
		target.insert(incoming.at(j)->id(), j);
	if (target.size() != incoming.size()) {
		resetTo(incoming);
		return;
	}

	/* Out: the rows that go, and those whose order changed (all but a
	 * longest run of rows whose places rise). */
	std::vector<int> kept;
	std::vector<int> staying;
	for (int i = 0; i < rows_.size(); ++i)
		if (const int place = target.value(rows_.at(i)->id(), -1); place >= 0) {
			kept.push_back(i);
			staying.push_back(place);
		}
	std::vector<bool> out(size_t(rows_.size()), true);
	for (const int k : longestRise(staying))
		out[size_t(kept[size_t(k)])] = false;
	for (int i = int(rows_.size()) - 1; i >= 0;) {
		int first = i;
		while (first >= 0 && out[size_t(first)])
			--first;
		removeAt(first + 1, i - first);
		i = first - 1;
	}

	/* In: what is left stands in the given order; the rest comes in
	 * where it belongs, a run at a time. A row that stays takes the
	 * given copy, so that one copy of it is kept. */
	for (int j = 0; j < incoming.size();) {
		if (j < rows_.size() && rows_.at(j)->id() == incoming.at(j)->id()) {
			if (!sameRow(rows_.at(j), incoming.at(j)))
				replaceAt(j, incoming.at(j), {});
			else
				rows_[j] = incoming.at(j);
			++j;
			continue;
		}
		const QStringView next = j < rows_.size() ? rows_.at(j)->id() : QStringView();
		int end = j;
		while (end < incoming.size() && (j >= rows_.size() || incoming.at(end)->id() != next))
			++end;
		insertAt(j, incoming.mid(j, end - j));
		j = end;
	}
	Q_ASSERT(rows_.size() == incoming.size());
}

void ConversationRows::showPlaces(const QList<ConversationRow> &all, const std::vector<int> &listed,
				  const std::vector<int> &wanted)
{
	Q_ASSERT(size_t(rows_.size()) == listed.size());
	size_t i = 0;
	size_t j = 0;
	int row = 0;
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

void ConversationRows::rename(const QString &id, const QString &name)
{
	const int i = indexOf(id);
	if (i >= 0 && rows_.at(i)->name() != name)
		replaceAt(i, renamedRow(rows_.at(i), name), {nameRole_});
}

void ConversationRows::retranslate()
{
	languageChanged_.stop();
	if (rows_.isEmpty())
		return;
	for (const std::unique_ptr<Shown> &shown : shown_)
		if (shown)
			shown->when.reset();
	emit dataChanged(index(0), index(int(rows_.size()) - 1), {whenRole_});
}

bool ConversationRows::eventFilter(QObject *watched, QEvent *event)
{
	if (event->type() == QEvent::LanguageChange && watched == QCoreApplication::instance())
		languageChanged_.start();
	return JsonListModel::eventFilter(watched, event);
}
