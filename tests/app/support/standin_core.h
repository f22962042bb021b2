// The bridge as the call screens' tests drive it: a real CoreBridge on the
// scripted core, except for the members a screen test checks by name.
// Actions record their call ("featureCode(*67)") and then run as the bridge
// has them; the people look-ups (unknown numbers, spam marks, notes, memo
// clips, contacts), the call up elsewhere and the messaging switches
// answer from what the test set.
#pragma once

#include "corebridge.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class StandInCore : public CoreBridge
{
	Q_OBJECT
	Q_PROPERTY(bool dnd READ dnd WRITE askDnd NOTIFY dndChanged)
	Q_PROPERTY(QVariantMap callElsewhere READ elsewhere NOTIFY callElsewhereChanged)
	Q_PROPERTY(bool smsEnabled READ sms NOTIFY smsChanged)
	Q_PROPERTY(bool chatEnabled READ chat NOTIFY chatChanged)

public:
	/* What the screens called, in order; onAction runs at each call. */
	QStringList actions;
	std::function<void()> onAction;

	/* Actions. */
	Q_INVOKABLE void takeCallHere(const QString &account = QString());
	Q_INVOKABLE void featureCode(const QString &code);
	Q_INVOKABLE void pressKey(int slot, const QString &call = QString());
	Q_INVOKABLE void watchContact(const QString &contactId, const QString &phoneId, bool watch);
	Q_INVOKABLE void setMemoNote(const QString &number, const QString &text);
	Q_INVOKABLE void stopMemo();
	Q_INVOKABLE void unmarkSpam(const QString &number);
	void askDnd(bool on);

	/* Look-ups. */
	Q_INVOKABLE bool memoUnknown(const QString &number) const;
	Q_INVOKABLE QString spamOf(const QString &number) const;
	Q_INVOKABLE bool spamReportable(const QString &number) const;
	Q_INVOKABLE QString memoNoteFor(const QString &number) const;
	Q_INVOKABLE QVariantMap memoClipOfCall(const QString &historyId) const;
	Q_INVOKABLE QVariantMap newContact(const QString &number, const QString &name = QString()) const;
	Q_INVOKABLE QVariantMap contactFor(const QString &number) const;
	QVariantMap elsewhere() const { return elsewhere_; }
	bool sms() const { return sms_; }
	bool chat() const { return chat_; }

	/* What the look-ups answer; each tells the screens as the bridge
	 * would (the memo, spam and call-elsewhere signals). */
	void setUnknown(const QString &number, bool unknown);
	void setSpam(const QString &number, const QString &kind);
	void setNote(const QString &number, const QString &text);
	void setClip(const QString &call, const QVariantMap &clip);
	void setContact(const QString &number, const QVariantMap &contact);
	void setElsewhere(const QVariantMap &call);
	void setMessaging(bool sms, bool chat);

private:
	void record(const QString &member, const QStringList &args);

	QSet<QString> unknown_;
	QHash<QString, QString> spam_;
	QHash<QString, QString> notes_;
	QHash<QString, QVariantMap> clips_;
	QHash<QString, QVariantMap> contacts_;
	QVariantMap elsewhere_;
	bool sms_ = false;
	bool chat_ = false;
};
