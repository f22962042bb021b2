// The bridge as the screens' tests drive it: the real CoreBridge on the
// scripted core, with stand-ins for the members that are not built yet
// (the contacts' busy-lamp watch, the memos and their notes, the new
// contact's record, the chat switch). Their actions record their call
// ("setMemoNote(5145550123,plumber)") and then run as the bridge has
// them; their look-ups answer from what the test set.
#pragma once

#include "corebridge.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

class StandInCore : public CoreBridge
{
	Q_OBJECT
	Q_PROPERTY(bool chatEnabled READ chat NOTIFY chatChanged)

public:
	/* The stand-ins' actions that the screens called, in order. */
	QStringList actions;

	/* Actions. */
	Q_INVOKABLE void watchContact(const QString &contactId, const QString &phoneId, bool watch);
	Q_INVOKABLE void setMemoNote(const QString &number, const QString &text);
	Q_INVOKABLE void stopMemo();

	/* Look-ups. */
	Q_INVOKABLE bool memoUnknown(const QString &number) const;
	Q_INVOKABLE QString memoNoteFor(const QString &number) const;
	Q_INVOKABLE QVariantMap memoClipOfCall(const QString &historyId) const;
	Q_INVOKABLE QVariantMap newContact(const QString &number, const QString &name = QString()) const;
	bool chat() const { return chat_; }

	/* What the look-ups answer; each tells the screens as the bridge
	 * would (the memo and chat signals). */
	void setUnknown(const QString &number, bool unknown);
	void setNote(const QString &number, const QString &text);
	void setClip(const QString &call, const QVariantMap &clip);
	void setChat(bool on);

private:
	void record(const QString &member, const QStringList &args);

	QSet<QString> unknown_;
	QHash<QString, QString> notes_;
	QHash<QString, QVariantMap> clips_;
	bool chat_ = false;
};
