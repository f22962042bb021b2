/*
 * Sends chat and text messages and makes sure that a message that isn't taken returns to the
 * draft, which lives in the preferences. send() picks the route by the id of the open
 * conversation. An accepted chat message can still fail later, so keep() remembers it by id until
 * chatFailed() needs it; a text message is settled by the reply to its request. Picture
 * preparation runs in between for texts with files, so replies work on captured values, not on
 * what is open by then.
 */
#include "composer.h"

#include "attachmentfiles.h"
#include "attachmentopen.h"
#include "conversations.h"
#include "mmspicture.h"
#include "screennetwork.h"

#include <QJsonArray>

namespace {

const QString draftKey = QStringLiteral("messages/draft");
const QString draftFilesKey = QStringLiteral("messages/draft_files");
const QString folderKey = QStringLiteral("ui/attach_folder");
/* Accepted messages kept for giving back, at most. */
constexpr int keptMessages = 50;

QJsonArray fileArgs(const QStringList &paths)
{
	QJsonArray files;
	for (const QString &path : paths)
		files.append(QJsonObject{{"path", path}});
	return files;
}

// An empty or unknown error, such as that of a request that couldn't go out, gets the general
// sentence.
QString smsRefusal(const QString &error)
{
	if (error == QLatin1String("not_allowed"))
		return Composer::tr("This number can't send text messages.");
	if (error == QLatin1String("signed_out"))
		return Composer::tr("Sign in to your Sulvan account to send text messages.");
	if (error == QLatin1String("too_large"))
		return Composer::tr("A text message carries 5 files at most, 10 MB in all.");
	if (error == QLatin1String("unsupported_type"))
		return Composer::tr("A text message can carry pictures, videos, sound, PDF and contact cards.");
	if (error == QLatin1String("not_connected"))
		return Composer::tr("Text message not sent: the service can't be reached.");
	return Composer::tr("Text message not sent.");
}

QString chatFailure(const QString &code)
{
	if (code == QLatin1String("chat_off"))
		return Composer::tr("Message not sent: chat is off for this extension.");
	if (code == QLatin1String("not_found"))
		return Composer::tr("Message not sent: no such extension.");
	if (code == QLatin1String("too_large"))
		return Composer::tr("Message not sent: a file is larger than 10 MB.");
	if (code == QLatin1String("file_missing"))
		return Composer::tr("Message not sent: a file was moved or deleted.");
	if (code == QLatin1String("attachments_off"))
		return Composer::tr("Message not sent: files can't be sent yet.");
	if (code == QLatin1String("not_connected"))
		return Composer::tr("Message not sent: the service can't be reached.");
	// An unknown code is shown as it is, so the user can quote it.
	return Composer::tr("Message not sent (%1).").arg(code);
}

} // namespace

Composer::Composer(CoreLink &link, Conversations &conversations)
	: link_(link), conversations_(conversations)
{
	static const EventRow<Composer> events[] = {
		{"chat.failed", [](Composer &c, const QJsonObject &ev) { c.chatFailed(ev); }},
	};
	routeEvents(link_, *this, events);
}

QVariantMap Composer::draft() const
{
	return {{"text", link_.pref(draftKey).toString()},
		{"files", link_.pref(draftFilesKey).toStringList()}};
}

// Writes a preference only when its value differs, and removes it when empty. No signal is sent; a
// caller that changes the draft on its own must send draftChanged itself.
void Composer::setDraft(const QString &text, const QStringList &files)
{
	if (text.isEmpty())
		link_.removePref(draftKey);
	else if (text != link_.pref(draftKey).toString())
		link_.setPref(draftKey, text);
	if (files.isEmpty())
		link_.removePref(draftFilesKey);
	else if (files != link_.pref(draftFilesKey).toStringList())
		link_.setPref(draftFilesKey, files);
}

// Puts the message before whatever was typed since: "Hi" returned to a draft "there" gives "Hi", a
// line break, "there". A draft of blanks only is replaced.
void Composer::giveBack(const Sent &message)
{
	const QString now = link_.pref(draftKey).toString();
	QString text = message.body;
	if (!now.trimmed().isEmpty())
		text = text.isEmpty() ? now : text + QLatin1Char('\n') + now;
	QStringList files;
	// The draft holds URL texts while a sent message holds paths; converting first lets the
	// comparison below find files that are in both.
	for (const QString &path : message.files)
		files.append(QUrl::fromLocalFile(path).toString());
	for (const QString &url : link_.pref(draftFilesKey).toStringList())
		if (!files.contains(url))
			files.append(url);
	setDraft(text, files);
	emit draftChanged();
}

void Composer::keep(const QJsonObject &reply, const Sent &message)
{
	const QString id = reply.value("data").toObject().value("id").toString();
	// Without an id a later failure couldn't be matched to the message, so there is nothing to
	// keep.
	if (id.isEmpty())
		return;
	sent_.insert(id, message);
	// order_ lists the ids of sent_ from oldest to newest; both must change together, or the limit
	// would drop the wrong entries.
	order_.append(id);
	while (order_.size() > keptMessages)
		sent_.remove(order_.takeFirst());
}

void Composer::send(const QString &body, const QVariantList &files)
{
	const QString text = body.trimmed();
	const QStringList paths = attachmentfiles::sendableFiles(files);
	const QString open = conversations_.open();
	if ((text.isEmpty() && paths.isEmpty()) || open.isEmpty())
		return;
	// Covers both "sms:" for an existing conversation and "smsnew:" for one being started.
	if (open.startsWith(QLatin1String("sms")))
		sendSms(text, paths);
	else
		sendChat(text, paths);
}

// A refusal by the limits, by the link or in the reply ends the same way: a notice, and the
// message back in the draft.
void Composer::sendChat(const QString &text, const QStringList &paths)
{
	const Sent message{text, paths};
	const QString refusal = attachmentfiles::chatRefusal(paths);
	if (!refusal.isEmpty()) {
		link_.notice(refusal);
		giveBack(message);
		return;
	}
	const QString open = conversations_.open();
	QJsonObject args{{"body", text}};
	if (!paths.isEmpty())
		args.insert("files", fileArgs(paths));
	if (open.startsWith(QLatin1String("new:")))
		args.insert("to", open.mid(4).section(QLatin1Char('|'), 0, 0));
	else
		args.insert("conversation", open);
	const QString as = conversations_.openAsAddress();
	// The sender is named only when it isn't the user's main address.
	if (!as.isEmpty() && as != conversations_.me())
		args.insert("from", as);
	const int sent = link_.send("chat.send", args, [this, message](const QJsonObject &r) {
		if (r.value("ok").toBool()) {
			// Accepted isn't delivered: a "chat.failed" event may still come for this id.
			keep(r, message);
			conversations_.loadMessages();
			return;
		}
		link_.notice(tr("Message not sent."));
		giveBack(message);
	});
	if (sent < 0) {
		link_.notice(tr("Message not sent."));
		giveBack(message);
	}
}

// replacing is the id of a failed message sent again, or empty for a new one. It decides where the
// message stays on a refusal and which row is hidden on success.
void Composer::sendSms(const QString &text, const QStringList &paths, const QString &replacing)
{
	const QString open = conversations_.open();
	const bool fresh = open.startsWith(QLatin1String("smsnew:"));
	// "smsnew:5550123" gives "5550123"; "sms:15550100/5550123" gives the same number, and its box
	// "15550100" becomes the sender below.
	QJsonObject args{{"body", text},
			 {"to", fresh ? open.mid(7) : open.mid(open.lastIndexOf(QLatin1Char('/')) + 1)}};
	const QString from = fresh ? conversations_.smsNewFrom()
				   : open.mid(4).section(QLatin1Char('/'), 0, 0);
	if (!from.isEmpty())
		args.insert("from", from);
	// Keeps the original paths, so the draft gets the user's own files back and not the prepared
	// ones.
	const Sent message{text, paths};
	/* Not taken: a new message goes back to the draft; one sent again
	 * is still in the thread. */
	auto refused = [this, message, replacing](const QString &error) {
		link_.notice(smsRefusal(error));
		if (replacing.isEmpty())
			giveBack(message);
		// Lifts the block, so the message can be sent again; for a new message there is nothing to
		// remove.
		resending_.remove(replacing);
	};
	auto go = [this, args, fresh, open, replacing, refused](const QStringList &ready) mutable {
		if (!ready.isEmpty())
			args.insert("files", fileArgs(ready));
		const int sent = link_.send("sms.send", args, [this, fresh, open, replacing, refused](const QJsonObject &r) {
			if (!r.value("ok").toBool()) {
				refused(r.value("error").toString());
				return;
			}
			// The failed row is hidden only once its replacement is accepted, so a refused attempt
			// loses nothing.
			if (!replacing.isEmpty()) {
				resending_.remove(replacing);
				conversations_.hideResent(replacing);
			}
			// The user may have moved on while waiting; the new conversation is then not forced on
			// them.
			if (fresh && conversations_.open() == open)
				conversations_.adopt(r.value("data").toObject().value("conversation").toString());
			conversations_.loadMessages();
		});
		if (sent < 0)
			refused({});
	};
	if (paths.isEmpty()) {
		go({});
		return;
	}
	// A count and not a flag, as several messages can be in preparation at once.
	++preparing_;
	emit preparingChanged();
	// With this as context the continuation runs on this object's thread, where the members may be
	// touched.
	mms::pictures(paths).then(this, [this, go](QFuture<QString> ready) mutable {
		--preparing_;
		emit preparingChanged();
		go(ready.results());
	});
}

void Composer::resend(const QString &message)
{
	const QJsonObject row = conversations_.messages()->get(message);
	// Only failed texts qualify, and one already on its way is skipped, so a second press doesn't
	// send it twice.
	if (!conversations_.openSms() || !row.value("failed").toBool() || resending_.contains(message))
		return;
	QStringList paths;
	for (const QJsonValue &v : row.value("attachments").toArray()) {
		const QString path = v.toObject().value("path").toString();
		if (!path.isEmpty())
			paths.append(path);
	}
	// Marked before sendSms, which may refuse at once and take the mark away again.
	resending_.insert(message);
	sendSms(row.value("body").toString(), paths, message);
}

// Any failed operation gives a notice, but only a failed "send" has a message to return.
void Composer::chatFailed(const QJsonObject &ev)
{
	link_.notice(chatFailure(ev.value("code").toString()));
	if (ev.value("op").toString() != QLatin1String("send"))
		return;
	const QString id = ev.value("id").toString();
	if (sent_.contains(id)) {
		// Taken out of both containers, which keeps them in step.
		order_.removeOne(id);
		giveBack(sent_.take(id));
		return;
	}
	/* Sent before a restart: the core says what it carried. */
	Sent message{ev.value("body").toString(), {}};
	for (const QJsonValue &f : ev.value("files").toArray())
		message.files.append(f.toObject().value("path").toString());
	if (!message.body.isEmpty() || !message.files.isEmpty())
		giveBack(message);
}

void Composer::edit(const QString &message, const QString &body)
{
	const QString text = body.trimmed();
	// A blank text leaves the message as it was; it doesn't count as deleting it.
	if (text.isEmpty())
		return;
	link_.send("chat.edit", {{"message", message}, {"body", text}});
}

void Composer::remove(const QString &message)
{
	link_.send("chat.delete", {{"message", message}});
}

// A plan with neither warning nor target, as for a local file that is gone, does nothing.
void Composer::openAttachment(const QString &url, const QString &path)
{
	const attachmentopen::Plan plan = attachmentopen::plan(url, path);
	if (!plan.warning.isEmpty())
		link_.log(QStringLiteral("warn"), plan.warning);
	if (!plan.target.isEmpty() && !attachmentopen::open(plan.target))
		link_.log(QStringLiteral("warn"),
			  QStringLiteral("attachment not opened: %1").arg(plan.target.scheme()));
}

QString Composer::pictureProblem(const QUrl &link) const
{
	switch (ScreenNetwork::shared().failure(link)) {
	case ScreenNetwork::Failure::Untrusted:
		return tr("The service's certificate isn't trusted.");
	case ScreenNetwork::Failure::Unreachable:
		return tr("The service can't be reached.");
	case ScreenNetwork::Failure::Missing:
		return tr("The picture is no longer on the service.");
	case ScreenNetwork::Failure::Refused:
		return tr("The service refused the picture.");
	case ScreenNetwork::Failure::TooLarge:
		return tr("The picture is too large to show.");
	case ScreenNetwork::Failure::TooSlow:
		return tr("The picture took too long to arrive.");
	// These have no sentence of their own and get the general one below.
	case ScreenNetwork::Failure::None:
	case ScreenNetwork::Failure::Held:
	case ScreenNetwork::Failure::Other:
		break;
	}
	return tr("The picture can't be shown.");
}

QUrl Composer::attachFolder() const
{
	return attachmentfiles::attachFolder(link_.pref(folderKey).toString());
}

QStringList Composer::attachableFiles(const QVariantList &urls)
{
	const attachmentfiles::Attachable kept = attachmentfiles::attachable(urls);
	// Remembered only when at least one file was kept, so a drop of web links alone leaves the
	// last folder in place.
	if (!kept.folder.isEmpty())
		link_.setPref(folderKey, kept.folder);
	return kept.urls;
}
