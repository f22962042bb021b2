// The chat, text-message and notice actions of the screens. Which links
// of an attachment may be opened is here; the others are not built yet
// and answer plainly (see notBuilt).
#include "corebridge.h"

void CoreBridge::openChat(const QString &conversation)
{
	notBuilt("openChat");
}

void CoreBridge::openChatWith(const QString &extension)
{
	notBuilt("openChatWith");
}

void CoreBridge::openChatWithAddress(const QString &address)
{
	notBuilt("openChatWithAddress");
}

void CoreBridge::closeChat()
{
	notBuilt("closeChat");
}

void CoreBridge::openSmsWith(const QString &number, const QString &from)
{
	notBuilt("openSmsWith");
}

QVariantMap CoreBridge::chatPeerDetails() const
{
	return {};
}

void CoreBridge::openSearchHit(const QString &conversation, const QString &id)
{
	notBuilt("openSearchHit");
}

int CoreBridge::smsUnreadOf(const QString &did) const
{
	return 0;
}

void CoreBridge::smsMarkAllRead()
{
	notBuilt("smsMarkAllRead");
}

void CoreBridge::smsChooseFrom(const QString &did)
{
	notBuilt("smsChooseFrom");
}

void CoreBridge::sendChat(const QString &body, const QVariantList &files)
{
	notBuilt("sendChat");
}

QString CoreBridge::formatSize(double bytes) const
{
	return {};
}

// Picks the link a screen may open for an attachment. A url that is not empty decides alone, so
// one refused here gives an empty QUrl even when path is set; path counts only when url is empty.
QUrl CoreBridge::attachmentUrl(const QString &url, const QString &path) const
{
	// With url empty, a path such as "/tmp/a.png" becomes a file URL; whether that file exists is
	// not checked.
	if (url.isEmpty())
		return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
	const QUrl parsed(url);
	const QString scheme = parsed.scheme().toLower();
	// A file scheme in url is refused as well, so a local file is reached through path alone.
	const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
	// The host is tested on its own because a URL with only a scheme and a path can parse as valid
	// without one. An accepted URL comes back whole, with its query and fragment.
	return parsed.isValid() && web && !parsed.host().isEmpty() ? parsed : QUrl();
}

void CoreBridge::openAttachment(const QString &url, const QString &path)
{
	notBuilt("openAttachment");
}

void CoreBridge::editChat(const QString &message, const QString &body)
{
	notBuilt("editChat");
}

void CoreBridge::deleteChat(const QString &message)
{
	notBuilt("deleteChat");
}

void CoreBridge::syncNotices()
{
	notBuilt("syncNotices");
}

void CoreBridge::readNotice(const QString &id, int seq)
{
	notBuilt("readNotice");
}

void CoreBridge::answerNotice(const QString &id, const QString &text)
{
	notBuilt("answerNotice");
}

void CoreBridge::declineNoticeLogs(const QString &id)
{
	notBuilt("declineNoticeLogs");
}

QUrl CoreBridge::attachFolder() const
{
	return {};
}

QStringList CoreBridge::attachableFiles(const QVariantList &urls)
{
	return {};
}
