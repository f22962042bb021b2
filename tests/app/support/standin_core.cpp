#include "standin_core.h"

void StandInCore::record(const QString &member, const QStringList &args)
{
	actions.append(member + QLatin1Char('(') + args.join(QLatin1Char(',')) +
		       QLatin1Char(')'));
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

bool StandInCore::memoUnknown(const QString &number) const
{
	return unknown_.contains(number);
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

void StandInCore::setUnknown(const QString &number, bool unknown)
{
	if (unknown)
		unknown_.insert(number);
	else
		unknown_.remove(number);
	emit memoChanged();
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

void StandInCore::setChat(bool on)
{
	chat_ = on;
	emit chatChanged();
}
