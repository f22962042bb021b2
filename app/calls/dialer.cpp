#include "dialer.h"

#include "calls.h"
#include "lines.h"
#include "numberforms.h"

#include <QJsonArray>
#include <QTimer>

#include <utility>

namespace {

/* Asks the service to move the user's call from another device here. */
const QString takeHereCode = QStringLiteral("*11");
/* Time between ending a call to the mailbox and calling back. */
constexpr int callBackMs = 400;

QString orDash(const QString &text)
{
	return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

Dialer::Dialer(CoreLink &link, const Lines &lines, Calls &calls)
	: link_(link), lines_(lines), calls_(calls)
{
	connect(&lines_, &Lines::stateArrived, this, &Dialer::dialPendingUri);
}

void Dialer::setReady(bool ready)
{
	ready_ = ready;
}

void Dialer::dial(const QString &target, const QString &account, const QString &callerId)
{
	/* Every page's numbers come here as they were written or stored:
	 * the call goes to their dialable form. */
	const QString n = numberforms::dialableNumber(target);
	if (n.isEmpty())
		return;
	if (lines_.model().count() == 0) {
		link_.notice(tr("No line is set up."));
		return;
	}
	/* An extension written after the number is not dialled with it: the
	 * call's card tells the user to dial it once answered. */
	const QString extension = numberforms::extensionOf(target);
	if (extension.isEmpty())
		extensions_.remove(n);
	else
		extensions_.insert(n, extension);
	const QString acc = lines_.known(account);
	QJsonObject args{{"to", n}};
	if (!acc.isEmpty())
		args.insert("account", acc);
	link_.send(QStringLiteral("caller_id.suggest"), args,
		   [this, n, acc, callerId](const QJsonObject &r) {
			   chooseCallerId(r, n, acc, callerId);
		   });
}

void Dialer::chooseCallerId(const QJsonObject &reply, const QString &to,
			    const QString &account, const QString &callerId)
{
	const QJsonObject d = reply.value("data").toObject();
	if (!reply.value("ok").toBool() || d.value("choices").toArray().isEmpty()) {
		dialWith(to, account, QString());
		return;
	}
	const bool emergency = d.value("emergency").toBool();
	if (d.value("ask").toBool() && (emergency || callerId.isEmpty())) {
		QVariantMap ask = d.toVariantMap();
		ask.insert("to", to);
		const QString line = d.value("account").toString();
		ask.insert("account", line.isEmpty() ? account : line);
		emit callerIdAsk(ask);
		return;
	}
	const QString chosen = emergency            ? QString()
			       : !callerId.isEmpty() ? callerId
						     : d.value("pick").toString();
	dialWith(to, account, chosen);
}

void Dialer::dialWith(const QString &to, const QString &account, const QString &callerId)
{
	QJsonObject args{{"to", to}};
	const QString acc = lines_.known(account);
	if (!acc.isEmpty())
		args.insert("account", acc);
	if (!callerId.isEmpty())
		args.insert("caller_id", callerId);
	link_.log(QStringLiteral("info"), QStringLiteral("dial %1 on %2 caller_id %3")
						  .arg(to, orDash(account), orDash(callerId)));
	const QString extension = extensions_.take(to);
	link_.send(QStringLiteral("call.dial"), args, [this, extension](const QJsonObject &r) {
		if (!r.value("ok").toBool())
			link_.notice(tr("Could not place the call (%1).").arg(r.value("error").toString()));
		else if (!extension.isEmpty())
			calls_.setExtension(r.value("data").toObject().value("call").toString(), extension);
	});
}

void Dialer::handleUri(const QString &uri)
{
	/* Kept as given: dial reduces it as it reduces every number. */
	const QString s = uri.trimmed();
	if (numberforms::dialableNumber(s).isEmpty())
		return;
	/* No line and no caller ID of its own: the core's choice, as for any
	 * call placed from outside the window. */
	if (ready_ && lines_.model().count() > 0)
		dial(s, QString(), QString());
	else
		pendingUri_ = s;
}

void Dialer::dialPendingUri()
{
	if (pendingUri_.isEmpty())
		return;
	QTimer::singleShot(0, this, [this, s = std::exchange(pendingUri_, QString())] {
		dial(s, QString(), QString());
	});
}

void Dialer::callVoicemail(const QString &account)
{
	QJsonObject args;
	if (!account.isEmpty())
		args.insert("account", account);
	link_.send(QStringLiteral("voicemail.call"), args, [this](const QJsonObject &r) {
		if (r.value("ok").toBool())
			return;
		link_.notice(r.value("error").toString() == QLatin1String("no_account")
				     ? tr("No line is connected.")
				     : tr("Voicemail can't be called."));
	});
}

void Dialer::callBackFrom(const QString &call, const QString &number)
{
	const QString account = std::as_const(calls_).model().get(call).value("account").toString();
	calls_.hangup(call);
	QTimer::singleShot(callBackMs, this,
			   [this, number, account] { dial(number, account, QString()); });
}

void Dialer::takeCallHere(const QString &account)
{
	dial(takeHereCode, account, QString());
}

void Dialer::featureCode(const QString &code)
{
	dial(code, QString(), QString());
}
