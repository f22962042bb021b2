// The screens' surface of the messages area (conversations, text messages,
// the search, writing) and of the service's notices, each member handed to
// its area's object.
#include "corebridge.h"

#include "areas.h"
#include "attachmentopen.h"
#include "filesize.h"
#include "screennetwork.h"

// Connects the areas' signals straight to the bridge's own, so a signal from an area reaches the
// screens without a slot between them. It needs areas_ to exist and must run once per bridge: a
// second run would add each connection again, and the screens would then hear each change twice.
void CoreBridge::relayMessages()
{
	Conversations &conversations = areas_->conversations;
	// Covers the list, the filter and the unread count alike, so a receiver has to read again
	// whichever of these it shows. The open conversation has its own signal on the next line.
	connect(&conversations, &Conversations::changed, this, &CoreBridge::chatChanged);
	connect(&conversations, &Conversations::openChanged, this, &CoreBridge::chatOpenChanged);
	connect(&conversations, &Conversations::arrived, this, &CoreBridge::chatArrived);
	connect(&areas_->textMessages, &TextMessages::changed, this, &CoreBridge::smsChanged);
	connect(&areas_->smsSearch, &SmsSearch::changed, this, &CoreBridge::messageSearchChanged);
	connect(&conversations, &Conversations::targetFound, this, &CoreBridge::chatTargetFound);
	connect(&areas_->composer, &Composer::draftChanged, this, &CoreBridge::chatDraftChanged);
	connect(&areas_->composer, &Composer::preparingChanged, this, &CoreBridge::chatPreparingChanged);
	connect(&areas_->notices, &Notices::changed, this, &CoreBridge::noticesChanged);
	connect(&areas_->notices, &Notices::arrived, this, &CoreBridge::noticeArrived);
	connect(&areas_->notices, &Notices::answered, this, &CoreBridge::noticeAnswered);
	/* The rows' texts change in the frame of the language's change. */
	connect(this, &CoreBridge::languageChanged, &conversations, &Conversations::retranslate);
	// The search holds rows of its own, so it needs its own connection beside that of the
	// conversations. Both run inside the emit of languageChanged, after applyLanguage() has
	// switched the catalogue and language_.
	connect(this, &CoreBridge::languageChanged, &areas_->smsSearch, &SmsSearch::retranslate);
}

// The getters from here on keep no copy in the bridge. Each asks its area at the moment of the
// call, so a screen that reads again after a relayed signal gets the area's present value.
bool CoreBridge::chatEnabled() const { return areas_->conversations.chatEnabled(); }
bool CoreBridge::chatFiles() const { return areas_->conversations.chatFiles(); }
int CoreBridge::chatUnread() const { return areas_->conversations.chatUnread(); }
JsonListModel *CoreBridge::conversations() { return areas_->conversations.list(); }
JsonListModel *CoreBridge::chatMessages() { return areas_->conversations.messages(); }
QString CoreBridge::messageSearch() const { return areas_->smsSearch.text(); }
// Nothing is emitted here. The screens hear of a new search text only through SmsSearch::changed,
// which relayMessages() passes on as messageSearchChanged; the same signal stands for the results,
// the searching state and the problem.
void CoreBridge::setMessageSearch(const QString &text) { areas_->smsSearch.setText(text); }
JsonListModel *CoreBridge::smsFound() { return areas_->smsSearch.found(); }
bool CoreBridge::smsSearching() const { return areas_->smsSearch.searching(); }
QString CoreBridge::smsSearchProblem() const { return areas_->smsSearch.problem(); }
QString CoreBridge::chatOpen() const { return areas_->conversations.open(); }
QString CoreBridge::chatOpenName() const { return areas_->conversations.openName(); }
QVariantList CoreBridge::chatMine() const { return areas_->conversations.chatMine(); }
QVariantList CoreBridge::chatPartners() const { return areas_->conversations.chatPartners(); }
QString CoreBridge::chatFilter() const { return areas_->conversations.filter(); }
void CoreBridge::setChatFilter(const QString &filter) { areas_->conversations.setFilter(filter); }
QString CoreBridge::chatOpenAs() const { return areas_->conversations.openAs(); }
bool CoreBridge::chatOpenSms() const { return areas_->conversations.openSms(); }
QString CoreBridge::chatOpenFrom() const { return areas_->conversations.openFrom(); }
bool CoreBridge::smsEnabled() const { return areas_->textMessages.enabled(); }
QVariantList CoreBridge::smsBoxes() const { return areas_->textMessages.boxes(); }
QString CoreBridge::smsShown() const { return areas_->textMessages.shown(); }
// As with the chat filter, the bridge neither compares nor announces the value. Any signal comes
// from the area and arrives as smsChanged.
void CoreBridge::setSmsShown(const QString &did) { areas_->textMessages.setShown(did); }
QVariantList CoreBridge::notices() const { return areas_->notices.list(); }
int CoreBridge::noticesUnread() const { return areas_->notices.unread(); }

void CoreBridge::openChat(const QString &conversation) { areas_->conversations.openChat(conversation); }
void CoreBridge::openChatWith(const QString &extension) { areas_->conversations.openChatWith(extension); }
void CoreBridge::openChatWithAddress(const QString &address) { areas_->conversations.openChatWithAddress(address); }
void CoreBridge::closeChat() { areas_->conversations.close(); }
void CoreBridge::openSmsWith(const QString &number, const QString &from) { areas_->conversations.openSmsWith(number, from); }
QVariantMap CoreBridge::chatPeerDetails() const { return areas_->conversations.peerDetails(); }
// Goes to the search area and not to the conversations, unlike the other calls that open a
// conversation, because the hit is one of the search's results.
void CoreBridge::openSearchHit(const QString &conversation, const QString &id) { areas_->smsSearch.openHit(conversation, id); }
void CoreBridge::chatThreadAt(bool atTop, bool atEnd, bool moved) { areas_->conversations.threadAt(atTop, atEnd, moved); }
int CoreBridge::smsUnreadOf(const QString &did) const { return areas_->textMessages.unreadOf(did); }
void CoreBridge::smsMarkAllRead() { areas_->textMessages.markAllRead(); }
// The number to write from is handed to the conversations area, which also answers chatOpenFrom(),
// and not to the text messages area that keeps the boxes.
void CoreBridge::smsChooseFrom(const QString &did) { areas_->conversations.chooseFrom(did); }
// Returns nothing, so a caller cannot tell from the call whether the message went out.
void CoreBridge::sendChat(const QString &body, const QVariantList &files) { areas_->composer.send(body, files); }
// The language is the interface's own, so the text follows the user's choice and not the system's.
// A double carries whole byte counts exactly up to 2^53, far beyond what an int from the screens
// could hold.
QString CoreBridge::formatSize(double bytes) const { return filesize::formatSize(bytes, language()); }
QUrl CoreBridge::attachmentUrl(const QString &url, const QString &path) const { return attachmentopen::attachmentUrl(url, path); }
bool CoreBridge::pictureLoads(const QString &url, const QString &path) const
{
	/* The network judges the pictures' redirects by the same addresses. */
	const QJsonObject options = startOptions();
	ScreenNetwork &network = ScreenNetwork::shared();
	// Handed over on each call and before the question below, so that the answer goes by the
	// present addresses. An option that is absent adds an empty string to the list. The network
	// object is shared, so this const method still changes state that other users of it see.
	network.setServiceUrls({provUrl(), options.value("iam_url").toString(),
				options.value("sms_api_url").toString(),
				options.value("sms_mms_url").toString()});
	return network.loadsByItself(attachmentopen::attachmentUrl(url, path));
}
void CoreBridge::askForPicture(const QUrl &link) { ScreenNetwork::shared().askedFor(link); }
// True for the Held failure alone. A picture that failed for another reason, or has no failure,
// gives false; pictureProblem() is the call that returns a text.
bool CoreBridge::pictureHeld(const QUrl &link) const { return ScreenNetwork::shared().failure(link) == ScreenNetwork::Failure::Held; }
void CoreBridge::openAttachment(const QString &url, const QString &path) { areas_->composer.openAttachment(url, path); }
QString CoreBridge::pictureProblem(const QUrl &link) const { return areas_->composer.pictureProblem(link); }
void CoreBridge::resendText(const QString &message) { areas_->composer.resend(message); }
void CoreBridge::editChat(const QString &message, const QString &body) { areas_->composer.edit(message, body); }
void CoreBridge::deleteChat(const QString &message) { areas_->composer.remove(message); }
void CoreBridge::setChatVisible(bool visible) { areas_->conversations.setVisible(visible); }
// Both areas hold rows for the screens, so both must be told; leaving one out would let the
// conversations and the search results drift apart.
void CoreBridge::chatClockTurned()
{
	areas_->conversations.clockTurned();
	areas_->smsSearch.clockTurned();
}
QString CoreBridge::chatName(const QString &address) const { return areas_->conversations.chatName(address); }
QString CoreBridge::noticeText(const QVariant &text) const { return areas_->notices.text(text); }
void CoreBridge::syncNotices() { areas_->notices.sync(); }
void CoreBridge::readNotice(const QString &id, int seq) { areas_->notices.read(id, seq); }
void CoreBridge::answerNotice(const QString &id, const QString &text) { areas_->notices.answer(id, text); }
void CoreBridge::declineNoticeLogs(const QString &id) { areas_->notices.declineLogs(id); }
QUrl CoreBridge::attachFolder() const { return areas_->composer.attachFolder(); }
QStringList CoreBridge::attachableFiles(const QVariantList &urls) { return areas_->composer.attachableFiles(urls); }
QVariantMap CoreBridge::chatDraft() const { return areas_->composer.draft(); }
// Text and files are set together, so a caller that changes only one must pass the other again or
// it is replaced by what was passed.
void CoreBridge::saveChatDraft(const QString &text, const QStringList &files) { areas_->composer.setDraft(text, files); }
bool CoreBridge::chatPreparing() const { return areas_->composer.preparing(); }
