// The user texts with which the event hub reports the outcome of work that
// the core did in the background: refusals, failures and confirmations.
#include "corebridge.h"

namespace {

// Turns the name and fields of a core event into the sentence a user reads, or into an empty
// string when there is nothing to tell. hubNotice() only chooses the text and emits nothing;
// showNotice() emits it and drops an empty one, so a result can be passed to it unchecked.
QString field(const QJsonObject &ev, const char *key)
{
	return ev.value(QLatin1String(key)).toString();
}

} // namespace

void CoreBridge::showNotice(const QString &text)
{
	if (!text.isEmpty())
		emit notice(text);
}

QString CoreBridge::hubNotice(const QString &name, const QJsonObject &ev) const
{
	// A missing or non-boolean "ok" reads as false, so such an answer is reported as failed.
	const bool ok = ev.value("ok").toBool();
	const QString error = field(ev, "error");
	const QString code = field(ev, "code");

	if (name == QLatin1String("notice.answered")) {
		if (ok)
			return {};
		return error == QLatin1String("notice_closed")
			       ? tr("This message is closed: it takes no more answers")
			       : tr("Your answer couldn't be sent to Sulvan. Try again.");
	}
	if (name == QLatin1String("notice.logs")) {
		if (!ok)
			return tr("Your choice couldn't be sent to Sulvan. Try again.");
		// Success is told only when logs were sent; any other accepted choice stays silent.
		return field(ev, "logs") == QLatin1String("sent")
			       ? tr("Thank you: the logs were sent to Sulvan.")
			       : QString();
	}
	if (name == QLatin1String("iam.failed"))
		return code == QLatin1String("refresh")
			       ? tr("Your Sulvan account session expired: sign in again.")
			       : tr("The Sulvan account sign-in did not finish.");
	if (name == QLatin1String("sms.failed")) {
		if (code == QLatin1String("too_large"))
			return tr("The pictures are too large to send (10 MB in all).");
		if (code == QLatin1String("media_rejected") ||
		    code == QLatin1String("unsupported_type"))
			return tr("The carrier refused these files.");
		// Codes not named above, an empty one included, end in this general text.
		return tr("Text message not sent.");
	}
	if (name == QLatin1String("chat.failed")) {
		if (code == QLatin1String("chat_off"))
			return tr("Message not sent: chat is off for this extension.");
		if (code == QLatin1String("not_found"))
			return tr("Message not sent: no such extension.");
		if (code == QLatin1String("too_large"))
			return tr("Message not sent: a file is larger than 10 MB.");
		if (code == QLatin1String("file_missing"))
			return tr("Message not sent: a file was moved or deleted.");
		if (code == QLatin1String("attachments_off"))
			return tr("Message not sent: files can't be sent yet.");
		// An unlisted code is shown as it came, so that it can be quoted.
		return tr("Message not sent (%1).").arg(code);
	}
	// Only the start is compared: a reason of "403 Forbidden" gives the first text, "503
	// Unavailable" the second.
	if (name == QLatin1String("call.transfer_failed"))
		return field(ev, "reason").startsWith(QLatin1String("403"))
			       ? tr("The system refused the transfer: only a call with a person can be transferred, not one with voicemail or a menu.")
			       : tr("Transfer failed.");
	if (name == QLatin1String("agent.failed"))
		return tr("The agent status didn't change (%1).").arg(code);
	if (name == QLatin1String("conference.fallback"))
		return tr("No conference on the server: the calls are mixed on this computer.");
	if (name == QLatin1String("conference.remove_failed"))
		return tr("That person was no longer in the conference.");
	// Event names without a text here give an empty string, not an error.
	return {};
}
