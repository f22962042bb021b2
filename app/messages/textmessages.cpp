#include "textmessages.h"

#include "chatrows.h"
#include "contacts.h"
#include "heaptrim.h"
#include "numberforms.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

/* The rows of a long list made at a turn: the first chunk fills more than
 * a screen. */
constexpr int chunkRows = 400;

/* A round of "sms.list" held by its reply function: it is over once,
 * when the reply has run, or when the link drops the function unrun
 * (the command refused, or the core stopped before it went). */
class ListRound
{
public:
	explicit ListRound(std::function<void()> over) : over_(std::move(over)) {}
	ListRound(const ListRound &) = delete;
	ListRound &operator=(const ListRound &) = delete;
	~ListRound() { end(); }
	void end()
	{
		if (const auto over = std::exchange(over_, {}))
			over();
	}

private:
	std::function<void()> over_;
};

} // namespace

TextMessages::TextMessages(CoreLink &link, const Contacts &contacts)
	: link_(link), contacts_(contacts)
{
	static const EventRow<TextMessages> events[] = {
		{"sms.state", [](TextMessages &t, const QJsonObject &) { t.refresh(); }},
		{"sms.changed", [](TextMessages &t, const QJsonObject &) { t.refresh(); }},
		{"sms.failed", [](TextMessages &t, const QJsonObject &ev) { t.failed(ev); }},
		{"sms.error", [](TextMessages &t, const QJsonObject &ev) { t.refused(ev); }},
	};
	routeEvents(link_, *this, events);
	nextChunk_.setSingleShot(true);
	nextChunk_.setInterval(0);
	connect(&nextChunk_, &QTimer::timeout, this, &TextMessages::makeChunk);
	connect(&contacts_, &Contacts::namesChanged, this, &TextMessages::rename);
}

void TextMessages::setShown(const QString &did)
{
	if (did == shown_)
		return;
	shown_ = did;
	emit shownChanged();
	emit changed();
}

QString TextMessages::firstSender() const
{
	for (const QVariant &v : boxes_) {
		const QVariantMap box = v.toMap();
		if (box.value("can_send").toBool())
			return box.value("did").toString();
	}
	return {};
}

void TextMessages::refresh()
{
	link_.send("sms.state", {}, [this](const QJsonObject &r) {
		const QJsonObject data = r.value("data").toObject();
		const bool enabled = data.value("enabled").toBool();
		const QVariantList boxes = data.value("mailboxes").toArray().toVariantList();
		if (enabled == enabled_ && boxes == boxes_)
			return;
		enabled_ = enabled;
		boxes_ = boxes;
		emit changed();
	});
	askList();
}

void TextMessages::askList()
{
	/* A year of conversations makes a list of megabytes: with one in
	 * flight, events only ask for one more after it. The state is small
	 * and always asked, so that a list slow to come never holds back
	 * whether texting is on. */
	if (asking_) {
		askAgain_ = true;
		return;
	}
	asking_ = true;
	const auto round = std::make_shared<ListRound>(
		[self = QPointer<TextMessages>(this)] {
			if (self)
				self->roundOver();
		});
	link_.send("sms.list", {}, [this, round](const QJsonObject &r) {
		onList(r.value("data").toObject());
		round->end();
	});
}

void TextMessages::roundOver()
{
	asking_ = false;
	if (std::exchange(askAgain_, false))
		askList();
}

QString TextMessages::nameOf(const QString &number) const
{
	QString key = number;
	if (key.size() == 11 && key.startsWith(QLatin1Char('1')))
		key.remove(0, 1);
	const QString name = contacts_.lookupName(key);
	return name.isEmpty() ? numberforms::prettyNumber(number) : name;
}

QString TextMessages::boxLabel(const QString &did) const
{
	QString label;
	for (const QVariant &v : boxes_) {
		const QVariantMap box = v.toMap();
		if (box.value("did").toString() == did)
			label = box.value("label").toString();
	}
	return label.isEmpty() ? numberforms::prettyNumber(did) : label;
}

void TextMessages::onList(const QJsonObject &data)
{
	/* A list that comes while one is made keeps the rows before that
	 * one for their names. */
	if (before_.isEmpty())
		for (const ConversationRow &row : std::as_const(rows_))
			before_.insert(row->id(), row);
	places_.clear();
	listed_ = data.value("conversations").toArray();
	/* In order once, by the time as a plain number read once a row. */
	std::vector<std::pair<double, qsizetype>> order;
	order.reserve(size_t(listed_.size()));
	for (qsizetype i = 0; i < listed_.size(); ++i)
		order.emplace_back(listed_.at(i)[QLatin1String("last_at")].toDouble(), i);
	std::stable_sort(order.begin(), order.end(),
			 [](const auto &a, const auto &b) { return a.first > b.first; });
	order_.clear();
	order_.reserve(order.size());
	for (const auto &entry : order)
		order_.push_back(entry.second);
	making_.clear();
	making_.reserve(listed_.size());
	showChunks_ = rows_.isEmpty();
	unread_ = data.value("unread").toInt();
	nextChunk_.stop();
	makeChunk();
}

void TextMessages::makeChunk()
{
	const size_t end = std::min(size_t(making_.size()) + chunkRows, order_.size());
	while (size_t(making_.size()) < end)
		making_.append(rowOf(listed_.at(order_[size_t(making_.size())]).toObject()));
	const bool done = size_t(making_.size()) == order_.size();
	if (!done)
		nextChunk_.start();
	/* A first list shows its first screen at once, and the rest once
	 * made. */
	const bool first = showChunks_ && making_.size() <= chunkRows;
	if (!done && !first)
		return;
	/* Once all are made, the rows are the list's alone. */
	rows_ = done ? std::exchange(making_, {}) : making_;
	if (done) {
		const bool large = order_.size() > size_t(chunkRows);
		listed_ = {};
		order_ = {};
		before_ = {};
		/* The list's text and its parsed objects are gone by now (it
		 * was made over several turns): their pages go back. */
		if (large)
			trimFreedHeap();
	}
	unreadByBox_.clear();
	for (const ConversationRow &row : std::as_const(rows_))
		if (row->unread)
			unreadByBox_[row->as()] += row->unread;
	emit rowsChanged();
	emit changed();
}

ConversationRow TextMessages::rowOf(const QJsonObject &conversation)
{
	const QString did = conversation.value(QLatin1String("did")).toString();
	auto place = places_.constFind(did);
	if (place == places_.constEnd())
		place = places_.insert(did, chatrows::smsPlace(did, boxLabel(did)));
	return named(chatrows::smsRow(conversation, *place));
}

ConversationRow TextMessages::named(ConversationFields &&row) const
{
	/* The id holds the number: a row made before has its name (kept
	 * current by rename). */
	const auto before = before_.constFind(row.id());
	if (before == before_.constEnd()) {
		row.setName(nameOf(row.peer().toString()));
		return std::make_shared<const ConversationFields>(std::move(row));
	}
	row.setName((*before)->name().toString());
	if (row == **before)
		return *before;
	return std::make_shared<const ConversationFields>(std::move(row));
}

void TextMessages::rename(const QSet<QString> &keys)
{
	/* The row takes the name of its number, when that number's key is
	 * one of those; whether its name changed. */
	const auto takeName = [&](ConversationRow &row) {
		const QString peer = row->peer().toString();
		if (!keys.contains(numberforms::numberKey(peer)))
			return false;
		const ConversationRow again = renamedRow(row, nameOf(peer));
		if (again == row)
			return false;
		row = again;
		return true;
	};
	QHash<QString, QString> names;
	for (QList<ConversationRow> *rows : {&rows_, &making_})
		for (ConversationRow &row : *rows)
			if (takeName(row) && rows == &rows_)
				names.insert(row->id().toString(), row->name().toString());
	/* A renamed row of before_ is a new row: its key, a view of the id
	 * of the row it replaces, goes with that one. */
	QList<ConversationRow> renamedBefore;
	for (auto it = before_.begin(); it != before_.end();) {
		ConversationRow row = *it;
		if (takeName(row)) {
			renamedBefore.append(row);
			it = before_.erase(it);
		} else {
			++it;
		}
	}
	for (const ConversationRow &row : std::as_const(renamedBefore))
		before_.insert(row->id(), row);
	if (!names.isEmpty())
		emit renamed(names);
}

void TextMessages::failed(const QJsonObject &ev)
{
	const QString code = ev.value("code").toString();
	if (code == QLatin1String("too_large"))
		link_.notice(tr("The pictures are too large to send (10 MB in all)."));
	else if (code == QLatin1String("media_rejected") ||
		 code == QLatin1String("unsupported_type"))
		link_.notice(tr("The carrier refused these files."));
	else if (code == QLatin1String("not_connected"))
		link_.notice(tr("Text message not sent: the service can't be reached."));
	else
		link_.notice(tr("Text message not sent."));
	refresh();
}

void TextMessages::refused(const QJsonObject &ev)
{
	if (ev.value("code").toString() != QLatin1String("too_large"))
		return;
	if (ev.contains("conversation"))
		link_.notice(tr("Older texts of this conversation can't be shown: the service sends them "
				"in a piece too large to take."));
	else
		link_.notice(tr("The text service sent a message too large to take: some texts may be missing."));
}

int TextMessages::unreadOf(const QString &did) const
{
	if (!did.isEmpty())
		return unreadByBox_.value(did);
	int unread = 0;
	for (const int n : unreadByBox_)
		unread += n;
	return unread;
}

void TextMessages::markAllRead()
{
	if (shown_ == QLatin1String("chats"))
		return;
	for (const ConversationRow &row : std::as_const(rows_))
		if (row->unread >= 1 && (shown_.isEmpty() || row->as() == shown_))
			link_.send("sms.read", {{"conversation", row->id().toString()}});
}
