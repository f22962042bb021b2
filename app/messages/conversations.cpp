/*
 * Puts chats and text conversations into one list, newest first, and narrows it by own address,
 * box and search. Replies to chat.list enter through onChatList and text rows through onSmsRows;
 * both call merge, which rebuilds shown_, and show then brings list_ to the rows that answer the
 * search. answered_ and listed_ hold places in shown_, and foldedNames_ and peers_ run parallel to
 * it, so they hold good only while its rows keep their order. The same two paths turn a newly
 * started conversation into the real one once its row appears, and end in markRead.
 */
#include "conversations.h"

#include "chatrows.h"
#include "contacts.h"
#include "isolate.h"
#include "messagesearch.h"
#include "numberforms.h"
#include "textmessages.h"

#include <algorithm>
#include <iterator>
#include <numeric>

Conversations::Conversations(CoreLink &link, const Contacts &contacts, TextMessages &texts,
			     const History &history)
	: link_(link), contacts_(contacts), texts_(texts), history_(history),
	  messages_("id",
		    {{"id", QMetaType::fromType<QString>()},
		     {"seq", QMetaType::fromType<double>()},
		     {"from", QMetaType::fromType<QString>()},
		     {"body", QMetaType::fromType<QString>()},
		     {"mine", QMetaType::fromType<bool>()},
		     {"pending", QMetaType::fromType<bool>()},
		     {"deleted", QMetaType::fromType<bool>()},
		     {"edited", QMetaType::fromType<bool>()},
		     {"created_at", QMetaType::fromType<double>()},
		     {"seen", QMetaType::fromType<bool>()},
		     {"attachments", QMetaType::fromType<QVariantList>()},
		     {"failed", QMetaType::fromType<bool>()}},
		    QStringLiteral("created_at"))
{
	static const EventRow<Conversations> events[] = {
		{"chat.changed", [](Conversations &c, const QJsonObject &) { c.refreshChat(); }},
		{"chat.message",
		 [](Conversations &c, const QJsonObject &ev) { c.onMessage(ev, true); }},
		{"sms.message",
		 [](Conversations &c, const QJsonObject &ev) { c.onMessage(ev, false); }},
	};
	routeEvents(link_, *this, events);
	/* Every refresh of the texts reloads an open text conversation. */
	for (const char *name : {"sms.state", "sms.changed", "sms.failed"})
		link_.route(name, [this](const QJsonObject &) {
			// A conversation not yet begun, "smsnew:", does not match this prefix and is not
			// reloaded.
			if (open_.startsWith(QLatin1String("sms:")))
				loadMessages();
		});
	connect(&texts_, &TextMessages::rowsChanged, this, &Conversations::onSmsRows);
	connect(&texts_, &TextMessages::shownChanged, this, &Conversations::merge);
	connect(&texts_, &TextMessages::renamed, this, &Conversations::rename);
	connect(&contacts_, &Contacts::namesChanged, this, &Conversations::renameChats);
	resent_ = link_.pref(QLatin1String(resentKey)).toStringList();
}

// Despite the name, unread text messages are counted in.
int Conversations::chatUnread() const
{
	return unreadChats_ + unreadSms_;
}

QVariantList Conversations::chatMine() const
{
	QVariantList mine;
	for (const QString &address : mine_) {
		const QString ext = chatrows::afterLastSlash(address);
		mine.append(QVariantMap{{"address", address},
					{"ext", ext},
					{"name", contacts_.lookupName(ext)}});
	}
	return mine;
}

void Conversations::setFilter(const QString &filter)
{
	if (filter == filter_)
		return;
	filter_ = filter;
	// chatRows_ holds only the chats that passed the last filter, so the kept reply is read again
	// in full; the core is not asked.
	if (!chatListData_.isEmpty())
		onChatList(chatListData_);
	emit changed();
}

void Conversations::setSearch(const QString &search)
{
	if (search == search_)
		return;
	search_ = search;
	show(true);
}

void Conversations::refreshChat()
{
	link_.send("chat.list", {}, [this](const QJsonObject &r) {
		onChatList(r.value("data").toObject());
	});
	if (!open_.isEmpty())
		loadMessages();
}

// Someone in the user's own company gets the contact's name, or the bare extension without one.
// Others get two parts, the person (or extension) and the partner's name, or the company from the
// address when no partner matches. Names are isolated so that right-to-left text in one part does
// not reorder the other.
QString Conversations::chatName(const QString &address) const
{
	const QString ext = chatrows::afterLastSlash(address);
	const QString company = chatrows::companyOf(address);
	const QString sep = QStringLiteral("  \u00b7  ");
	// Until the core has told the user's own address, every address is treated as in-house.
	if (me_.isEmpty() || company == chatrows::companyOf(me_)) {
		const QString name = contacts_.lookupName(ext);
		return name.isEmpty() ? ext : name;
	}
	for (const QVariant &p : partners_) {
		const QVariantMap partner = p.toMap();
		if (partner.value("company").toString() != company)
			continue;
		for (const QVariant &e : partner.value("entries").toList()) {
			const QVariantMap entry = e.toMap();
			if (entry.value("address").toString() == address)
				return bidi::isolated(entry.value("name").toString()) + sep +
				       bidi::isolated(partner.value("name").toString());
		}
		return ext + sep + bidi::isolated(partner.value("name").toString());
	}
	return ext + sep + bidi::isolated(company);
}

void Conversations::onChatList(const QJsonObject &data)
{
	QList<QJsonObject> sorted = JsonListModel::rowsOf(data.value("conversations"));
	// shownRows merges the chats with the texts in one pass and relies on this order. Being
	// stable, the sort leaves chats of the same time as the core listed them.
	std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonObject &a, const QJsonObject &b) {
		return a.value("last_at").toDouble() > b.value("last_at").toDouble();
	});
	chatListData_ = data;
	// me_ and partners_ must be set before the rows are built below, because chatName reads both.
	me_ = data.value("me").toString();
	const QVariantList partners = data.value("partners").toArray().toVariantList();
	if (partners != partners_) {
		partners_ = partners;
		emit changed();
	}
	QStringList mine;
	for (const QJsonValue &v : data.value("mine").toArray())
		mine.append(v.toString());
	if (mine.isEmpty() && !me_.isEmpty())
		mine = {me_};
	const bool mineChanged = mine != mine_;
	mine_ = mine;
	// A filter on an address that is no longer the user's own would match no chat, so it is
	// dropped before the rows are chosen.
	if (!filter_.isEmpty() && !mine_.contains(filter_))
		filter_.clear();

	QList<ConversationRow> rows;
	for (const QJsonObject &c : sorted) {
		const QString id = c.value("id").toString();
		const QString peer = c.value("peer").toString();
		QString as = c.value("as").toString();
		if (as.isEmpty())
			as = me_;
		// This comes before the filter test, so the open conversation's members stay current even
		// when its row is filtered out.
		if (id == open_) {
			openMembers_ = c.value("members").toArray();
		} else if (open_.startsWith(QLatin1String("new:")) && !openPeer_.isEmpty() &&
			   openPeer_ == peer && as == openAsAddress_) {
			// The chat opened as new now exists at the core, with the same peer and the same own
			// address, so open_ takes its real id. From here on markRead no longer skips it.
			open_ = id;
			openMembers_ = c.value("members").toArray();
			emit openChanged();
		}
		if (filter_.isEmpty() || filter_ == as) {
			const QString title = c.value("title").toString();
			rows.append(chatrows::chatRow(c, title.isEmpty() ? chatName(peer) : title, me_));
		}
	}
	chatRows_ = rows;
	merge();

	const bool enabled = data.value("enabled").toBool();
	const bool files = data.value("files").toBool();
	const int unread = data.value("unread").toInt();
	if (enabled != chatEnabled_ || files != chatFiles_ || unread != unreadChats_ || mineChanged) {
		chatEnabled_ = enabled;
		chatFiles_ = files;
		unreadChats_ = unread;
		emit changed();
	}
	// Must follow merge(), since markRead reads the unread count from list_.
	markRead();
}

void Conversations::onSmsRows()
{
	for (const ConversationRow &row : texts_.rows()) {
		// Tested on each turn because the loop itself changes open_: after a match, or when no new
		// text is open, there is nothing left to look for.
		if (!open_.startsWith(QLatin1String("smsnew:")))
			break;
		const QString remote = row->peer().toString();
		// "smsnew:" is seven characters long, so "smsnew:4567" leaves "4567". The user may have
		// typed the number in another form than the row has it, hence the second comparison by the
		// pretty form.
		const QString number = open_.mid(7);
		if (number == remote ||
		    numberforms::prettyNumber(number) == numberforms::prettyNumber(remote)) {
			open_ = row->id().toString();
			emit openChanged();
		}
	}
	merge();
	if (texts_.unread() != unreadSms_) {
		unreadSms_ = texts_.unread();
		emit changed();
	}
	markRead();
}

void Conversations::renameChats(const QSet<QString> &keys)
{
	QHash<QString, QString> names;
	for (const QJsonValue &v : chatListData_.value("conversations").toArray()) {
		const QJsonObject c = v.toObject();
		const QString peer = c.value("peer").toString();
		// A chat with a title shows that title, so a contact's new name does not concern it.
		if (c.value("title").toString().isEmpty() &&
		    keys.contains(numberforms::numberKey(chatrows::afterLastSlash(peer))))
			names.insert(c.value("id").toString(), chatName(peer));
	}
	rename(names);
}

void Conversations::rename(const QHash<QString, QString> &names)
{
	bool renamed = false;
	// Rows are shared and never changed in place, so each list must take the renamed copy itself.
	// If chatRows_ were left out, the next merge would bring the old name back.
	for (QList<ConversationRow> *rows : {&chatRows_, &shown_})
		for (qsizetype i = 0; i < rows->size(); ++i) {
			const auto name = names.constFind(rows->at(i)->id().toString());
			if (name == names.constEnd() || rows->at(i)->name() == *name)
				continue;
			(*rows)[i] = renamedRow(rows->at(i), *name);
			renamed = true;
			// foldedNames_ follows the places of shown_, not those of chatRows_, and is empty
			// until a search has filled it.
			if (rows == &shown_ && size_t(i) < foldedNames_.size())
				foldedNames_[size_t(i)] = messagesearch::folded(*name);
		}
	if (!renamed)
		return;
	/* The rows shown change in place; under a search, a new name may
	 * answer it or no longer. */
	list_.rename(names);
	if (!search_.isEmpty()) {
		// The earlier answers cannot be narrowed any more: a row outside them may match by its new
		// name, so all rows are looked through again.
		answeredQuery_.reset();
		show(false);
	}
}

QList<ConversationRow> Conversations::shownRows() const
{
	const QString shown = texts_.shown();
	// An empty value shows everything, "chats" the chats alone, and any other value the text
	// conversations of that one box. A filter on an own chat address leaves all texts out.
	const bool chats = shown == QLatin1String("chats");
	QList<ConversationRow> texts;
	if (filter_.isEmpty() && !chats) {
		if (shown.isEmpty())
			texts = texts_.rows();
		else
			for (const ConversationRow &row : texts_.rows())
				if (row->as() == shown)
					texts.append(row);
	}
	if (!shown.isEmpty() && !chats)
		return texts;
	/* Both lists are newest first: one pass puts them together, the
	 * chats first at the same time. */
	QList<ConversationRow> rows;
	rows.reserve(chatRows_.size() + texts.size());
	std::merge(chatRows_.cbegin(), chatRows_.cend(), texts.cbegin(), texts.cend(),
		   std::back_inserter(rows), [](const ConversationRow &a, const ConversationRow &b) {
			   return a->lastAt > b->lastAt;
		   });
	return rows;
}

// Returns the places in shown_ of the rows that answer the search, rising, as showPlaces needs
// them. The folded names and the peers are prepared on the first search after a merge and reused
// for each further one.
const std::vector<int> &Conversations::found()
{
	const messagesearch::ConversationQuery query(search_);
	if (foldedNames_.size() != size_t(shown_.size())) {
		foldedNames_.clear();
		peers_.clear();
		foldedNames_.reserve(size_t(shown_.size()));
		peers_.reserve(size_t(shown_.size()));
		for (const ConversationRow &row : std::as_const(shown_)) {
			foldedNames_.push_back(messagesearch::folded(row->name().toString()));
			peers_.push_back(row->peer().toString());
		}
	}
	// A query that narrows the previous one can only be answered by rows that answered that one.
	// If 40 of 1000 rows did, only those 40 are tested.
	const bool narrower = answeredQuery_ && query.narrows(*answeredQuery_);
	std::vector<int> answered;
	const auto look = [&](int i) {
		if (query.matchesFolded(foldedNames_[size_t(i)], peers_[size_t(i)]))
			answered.push_back(i);
	};
	if (narrower)
		for (const int i : answered_)
			look(i);
	else
		for (int i = 0; i < shown_.size(); ++i)
			look(i);
	// The result was gathered apart because the narrowing loop reads answered_ while it fills.
	answered_ = std::move(answered);
	answeredQuery_ = query;
	return answered_;
}

void Conversations::merge()
{
	shown_ = shownRows();
	// Cleared explicitly, as found() compares only the sizes and would not notice other rows in
	// the same number.
	foldedNames_.clear();
	peers_.clear();
	answeredQuery_.reset();
	show(false);
}

// newSearch promises that shown_ is unchanged since the last call, so the places in listed_ still
// name the rows in list_. After a merge or a rename it must be false, and the rows are then
// compared by id and content.
void Conversations::show(bool newSearch)
{
	std::vector<int> places;
	if (search_.isEmpty()) {
		places.resize(size_t(shown_.size()));
		std::iota(places.begin(), places.end(), 0);
	} else {
		places = found();
	}
	/* A new search shows another set of the same rows: the rows of both
	 * stay where they are and the others go and come in place, by their
	 * places alone. Rows that changed are merged by their keys. */
	if (newSearch && listed_.size() == size_t(list_.count())) {
		list_.showPlaces(shown_, listed_, places);
	} else if (search_.isEmpty()) {
		list_.merge(shown_);
	} else {
		QList<ConversationRow> rows;
		rows.reserve(qsizetype(places.size()));
		for (const int i : places)
			rows.append(shown_.at(i));
		list_.merge(rows);
	}
	// Set last, because showPlaces needs the places listed until now.
	listed_ = std::move(places);
}

void Conversations::retranslate()
{
	list_.retranslate();
	messages_.retranslate();
}

void Conversations::clockTurned()
{
	list_.clockTurned();
	messages_.clockTurned();
}

// Tells the core that the open conversation has been read, if it is on screen. Conversations not
// yet begun have no id the core could know. Nothing is sent when the row shows no unread messages,
// so calling this after each refresh costs no needless request.
void Conversations::markRead()
{
	if (!visible_ || open_.isEmpty() || open_.startsWith(QLatin1String("new:")) ||
	    open_.startsWith(QLatin1String("smsnew:")))
		return;
	const int listed = list_.indexOf(open_);
	if (listed >= 0 && list_.rows().at(listed)->unread > 0)
		link_.send(open_.startsWith(QLatin1String("sms:")) ? "sms.read" : "chat.read",
			   {{"conversation", open_}});
}

void Conversations::setVisible(bool visible)
{
	visible_ = visible;
	markRead();
}

void Conversations::onMessage(const QJsonObject &ev, bool chat)
{
	const QString conversation = ev.value("conversation").toString();
	// A message for the conversation on screen is not announced; the user sees it there.
	if (visible_ && conversation == open_)
		return;
	const QJsonObject message = ev.value("message").toObject();
	const QString body = message.value("body").toString();
	// A chat message is announced by its sender, which in a group differs from the conversation's
	// name. For a text, the number is taken from the end of the conversation's id.
	if (chat)
		emit arrived(chatName(message.value("from").toString()), body);
	else
		emit arrived(contacts_.displayFor(chatrows::afterLastSlash(conversation), QString()),
			     body);
}
