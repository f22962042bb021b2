#include "standin_core.h"

void StandInCore::record(const QString &member, const QStringList &args)
{
	actions.append(member + QLatin1Char('(') + args.join(QLatin1Char(',')) +
		       QLatin1Char(')'));
	if (onAction)
		onAction();
}

void StandInCore::takeCallHere(const QString &account)
{
	record("takeCallHere", {account});
	CoreBridge::takeCallHere(account);
}

void StandInCore::featureCode(const QString &code)
{
	record("featureCode", {code});
	CoreBridge::featureCode(code);
}

void StandInCore::pressKey(int slot, const QString &call)
{
	record("pressKey", {QString::number(slot), call});
	CoreBridge::pressKey(slot, call);
}

void StandInCore::watchContact(const QString &contactId, const QString &phoneId, bool watch)
{
	record("watchContact", {contactId, phoneId, watch ? "true" : "false"});
	CoreBridge::watchContact(contactId, phoneId, watch);
}

void StandInCore::setMemoNote(const QString &number, const QString &text)
{
	record("setMemoNote", {number, text});
	CoreBridge::setMemoNote(number, text);
}

void StandInCore::stopMemo()
{
	record("stopMemo", {});
	CoreBridge::stopMemo();
}

void StandInCore::unmarkSpam(const QString &number)
{
	record("unmarkSpam", {number});
	CoreBridge::unmarkSpam(number);
}

void StandInCore::askDnd(bool on)
{
	record("dnd", {on ? "true" : "false"});
	setDnd(on);
}

bool StandInCore::memoUnknown(const QString &number) const
{
	return unknown_.contains(number);
}

QString StandInCore::spamOf(const QString &number) const
{
	return spam_.value(number);
}

bool StandInCore::spamReportable(const QString &number) const
{
	qsizetype digits = 0;
	for (const QChar c : number)
		digits += c.isDigit() ? 1 : 0;
	return digits >= 10;
}

QString StandInCore::memoNoteFor(const QString &number) const
{
	return notes_.value(number);
}

QVariantMap StandInCore::memoClipOfCall(const QString &historyId) const
{
	return clips_.value(historyId.section(QLatin1Char(':'), 0, 0));
}

QVariantMap StandInCore::newContact(const QString &number, const QString &name) const
{
	return {{"phones", QVariantList{QVariantMap{{"type", "work"}, {"number", number}}}},
		{"first_name", name}};
}

QVariantMap StandInCore::contactFor(const QString &number) const
{
	return contacts_.value(number);
}

void StandInCore::setUnknown(const QString &number, bool unknown)
{
	if (unknown)
		unknown_.insert(number);
	else
		unknown_.remove(number);
	emit memoChanged();
}

void StandInCore::setSpam(const QString &number, const QString &kind)
{
	spam_.insert(number, kind);
	emit spamChanged();
}

void StandInCore::setNote(const QString &number, const QString &text)
{
	notes_.insert(number, text);
	emit memoChanged();
}

void StandInCore::setClip(const QString &call, const QVariantMap &clip)
{
	clips_.insert(call, clip);
	emit memoChanged();
}

void StandInCore::setContact(const QString &number, const QVariantMap &contact)
{
	contacts_.insert(number, contact);
}

void StandInCore::setElsewhere(const QVariantMap &call)
{
	elsewhere_ = call;
	emit callElsewhereChanged();
}

void StandInCore::setMessaging(bool sms, bool chat)
{
	sms_ = sms;
	chat_ = chat;
	emit smsChanged();
	emit chatChanged();
}
