// Placing a call: the caller ID the far end sees, the line it goes out on,
// and a number handed to the program from outside.
#include "corebridge.h"

#include <QRegularExpression>

#include <utility>

namespace {

// Places calls in steps joined by replies from the core. dial tidies the number and asks for a
// caller ID suggestion, chooseCallerId picks one or asks the user through callerIdAsk, and
// dialWith sends the call itself. A number from outside that arrives before the program is ready
// or has a line waits in pendingUri_ until dialPendingUri takes it.
QString orDash(const QString &text)
{
	return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

// Returns the account only if the model has it. An empty result makes the callers leave the
// account out of their request.
QString CoreBridge::knownLine(const QString &account) const
{
	return !account.isEmpty() && accounts_.indexOf(account) >= 0 ? account
								     : QString();
}

void CoreBridge::dial(const QString &target, const QString &account,
		      const QString &callerId)
{
	QString n = target.trimmed();
	// Spaces typed for reading are removed: " 555 01 23 " becomes "5550123". A target of spaces
	// alone places no call.
	n.remove(QLatin1Char(' '));
	if (n.isEmpty())
		return;
	if (accounts_.count() == 0) {
		emit notice(tr("No line is set up."));
		return;
	}
	const QString acc = knownLine(account);
	QJsonObject args{{"to", n}};
	if (!acc.isEmpty())
		args.insert("account", acc);
	send(QStringLiteral("caller_id.suggest"), args,
	     [this, n, acc, callerId](const QJsonObject &r) {
		     chooseCallerId(r, n, acc, callerId);
	     });
}

void CoreBridge::chooseCallerId(const QJsonObject &reply, const QString &to,
				const QString &account, const QString &callerId)
{
	const QJsonObject d = reply.value("data").toObject();
	// A failed suggestion must not block the call: it goes out with no caller ID named.
	if (!reply.value("ok").toBool() || d.value("choices").toArray().isEmpty()) {
		dialWith(to, account, QString());
		return;
	}
	const bool emergency = d.value("emergency").toBool();
	// A caller ID already given spares the user the question, except for an emergency number,
	// where the question is still put when the core wants it. The attempt ends here; nothing is
	// dialled until the user's answer starts a new one.
	if (d.value("ask").toBool() && (emergency || callerId.isEmpty())) {
		QVariantMap ask = d.toVariantMap();
		ask.insert("to", to);
		const QString line = d.value("account").toString();
		// The line the core names comes before the one asked for.
		ask.insert("account", line.isEmpty() ? account : line);
		emit callerIdAsk(ask);
		return;
	}
	// An emergency call names no caller ID. Otherwise the caller's own choice comes before the
	// core's pick.
	const QString chosen = emergency            ? QString()
			       : !callerId.isEmpty() ? callerId
						     : d.value("pick").toString();
	dialWith(to, account, chosen);
}

void CoreBridge::dialWith(const QString &to, const QString &account,
			  const QString &callerId)
{
	QJsonObject args{{"to", to}};
	// Checked again, since the line may have gone while the suggestion was on its way.
	const QString acc = knownLine(account);
	if (!acc.isEmpty())
		args.insert("account", acc);
	if (!callerId.isEmpty())
		args.insert("caller_id", callerId);
	log(QStringLiteral("info"), QStringLiteral("dial %1 on %2 caller_id %3")
					    .arg(to, orDash(account), orDash(callerId)));
	send(QStringLiteral("call.dial"), args, [this](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			emit notice(tr("Could not place the call (%1).")
					    .arg(r.value("error").toString()));
	});
}

void CoreBridge::handleUri(const QString &uri)
{
	QString s = uri.trimmed();
	for (const char *scheme : {"tel:", "callto:"})
		if (s.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) {
			// Everything after the first colon is kept, then cut down to digits, +, * and #:
			// "tel:+1-555-0123" becomes "+15550123". Text without a known scheme is left as it is.
			s = s.mid(s.indexOf(QLatin1Char(':')) + 1);
			s.remove(QRegularExpression(QStringLiteral("[^0-9+*#]")));
			break;
		}
	if (s.isEmpty())
		return;
	// Only one number can wait; a later one replaces it.
	if (ready_ && accounts_.count() > 0)
		dial(s);
	else
		pendingUri_ = s;
}

void CoreBridge::dialPendingUri()
{
	if (pendingUri_.isEmpty())
		return;
	// The exchange empties pendingUri_ at once, so a second account event before the timer fires
	// can't dial the number twice. The dial itself runs from the event loop, after the current
	// handler has finished.
	QTimer::singleShot(0, this, [this, s = std::exchange(pendingUri_, QString())] {
		dial(s);
	});
}

void CoreBridge::callVoicemail(const QString &account)
{
	QJsonObject args;
	// Without an account the request names no line.
	if (!account.isEmpty())
		args.insert("account", account);
	send(QStringLiteral("voicemail.call"), args, [this](const QJsonObject &r) {
		if (r.value("ok").toBool())
			return;
		emit notice(r.value("error").toString() == QLatin1String("no_account")
				    ? tr("No line is connected.")
				    : tr("Voicemail can't be called."));
	});
}
