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
	/* In order once, by the time as a plain number read once a row. */
	const QJsonArray conversations = data.value("conversations").toArray();
	std::vector<std::pair<double, QJsonObject>> sorted;
	sorted.reserve(size_t(conversations.size()));
	for (const QJsonValue &v : conversations) {
		QJsonObject c = v.toObject();
		const double at = c.value("last_at").toDouble();
		sorted.emplace_back(at, std::move(c));
	}
	std::stable_sort(sorted.begin(), sorted.end(),
			 [](const auto &a, const auto &b) { return a.first > b.first; });
	waiting_.clear();
	waiting_.reserve(qsizetype(sorted.size()));
	for (auto &entry : sorted)
		waiting_.append(std::move(entry.second));
	making_.clear();
	making_.reserve(waiting_.size());
	remade_.clear();
	labels_.clear();
	showChunks_ = rows_.isEmpty();
	unread_ = data.value("unread").toInt();
	nextChunk_.stop();
	makeChunk();
}

void TextMessages::makeChunk()
{
	const qsizetype end = std::min(making_.size() + chunkRows, waiting_.size());
	while (making_.size() < end)
		making_.append(rowOf(waiting_.at(making_.size())));
	const bool done = making_.size() == waiting_.size();
	if (!done)
		nextChunk_.start();
	/* A first list shows its first screen at once, and the rest once
	 * made. */
	const bool first = showChunks_ && making_.size() <= chunkRows;
	if (!done && !first)
		return;
	rows_ = making_;
	if (done) {
		made_.swap(remade_);
		remade_.clear();
		const bool large = waiting_.size() > chunkRows;
		waiting_.clear();
		/* The list's text and its parsed objects are gone by now (it
		 * was made over several turns): their pages go back. */
		if (large)
			trimFreedHeap();
	}
	unreadByBox_.clear();
	for (const QJsonObject &row : std::as_const(rows_))
		if (const int unread = row.value("unread").toInt())
			unreadByBox_[row.value("as").toString()] += unread;
	emit rowsChanged();
	emit changed();
}

QJsonObject TextMessages::rowOf(const QJsonObject &conversation)
{
	const QString id = conversation.value("id").toString();
	const QString did = conversation.value("did").toString();
	auto label = labels_.constFind(did);
	if (label == labels_.constEnd())
		label = labels_.insert(did, boxLabel(did));
	/* The id holds the number: a row made before has its name (kept
	 * current by rename). A row that comes out the same is the one
	 * made before, so the list and this table share one copy. */
	const auto before = made_.constFind(id);
	const bool known = before != made_.constEnd();
	QJsonObject row = chatrows::smsRow(
		conversation,
		known ? before->value("name").toString() : nameOf(conversation.value("remote").toString()),
		*label);
	if (known && row == *before)
		row = *before;
	remade_.insert(id, row);
	return row;
}

void TextMessages::rename(const QSet<QString> &keys)
{
	/* The row takes the name of its number, when that number's key is
	 * one of those; whether its name changed. */
	const auto renamedRow = [&](QJsonObject &row) {
		const QString peer = row.value("peer").toString();
		if (!keys.contains(numberforms::numberKey(peer)))
			return false;
		const QString name = nameOf(peer);
		if (row.value("name").toString() == name)
			return false;
		row.insert("name", name);
		return true;
	};
	QHash<QString, QString> names;
	for (QList<QJsonObject> *rows : {&rows_, &making_})
		for (QJsonObject &row : *rows)
			if (renamedRow(row) && rows == &rows_)
				names.insert(row.value("id").toString(), row.value("name").toString());
	for (QHash<QString, QJsonObject> *made : {&made_, &remade_})
		for (QJsonObject &row : *made)
			renamedRow(row);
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
	for (const QJsonObject &row : rows_)
		if (row.value("unread").toInt() >= 1 &&
		    (shown_.isEmpty() || row.value("as").toString() == shown_))
			link_.send("sms.read", {{"conversation", row.value("id").toString()}});
}
