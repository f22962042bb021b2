// The calls of this computer as the screens list them: one row per call
// from the core's reports (with its number, the name that stands for the
// caller, and whether it goes to the mailbox), its quality samples, the
// end of a call (kept a moment on screen, then written to the history),
// and what the screens do with a call that is there. Interface thread
// only.
#pragma once

#include "corelink.h"
#include "jsonlistmodel.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QVariantList>

#include <chrono>

class Contacts;
class History;
class Lines;
class Records;
class Ringer;

class Calls : public QObject
{
	Q_OBJECT

public:
	struct Peers {
		const Contacts &contacts;
		const Lines &lines;
		const Records &records;
		History &history;
		Ringer &ringer;
	};
	Calls(CoreLink &link, Peers peers);

	/* The core keeps trying a hold or resume it had to hold back for up
	 * to 10 s, and then gives up in its log alone: the flag is read once
	 * more this long after the request, so that the user hears of a
	 * change that didn't happen. The bridge's tests shorten it. */
	static inline std::chrono::milliseconds holdGiveUp{11000};

	JsonListModel *model() { return &calls_; }
	const JsonListModel &model() const { return calls_; }
	/* The first call ringing here; empty when none. */
	QString ringing() const;
	/* The first established call not on hold; empty when none. */
	QString answered() const;
	/* The call's quality samples, oldest first (one a second, at most a
	 * minute). */
	QVariantList stats(const QString &call) const { return stats_.value(call); }

	void answer(const QString &call);
	void decline(const QString &call);
	void hangup(const QString &call);
	void setHold(const QString &call, bool hold);
	void setMute(const QString &call, bool mute);
	void sendDtmf(const QString &call, const QString &digits);
	void transfer(const QString &call, const QString &to);
	/* The call went to a park key: its outcome is told when the park
	 * took it (the call ends transferred) or refused it. */
	void parking(const QString &call);
	/* The extension the user wrote after the number called, which the
	 * call did not dial: its row shows it until the call ends. */
	void setExtension(const QString &call, const QString &extension);
	/* Asks the core for the hold and conference flags of every call. */
	void refresh();
	/* Starts or stops the tones for the calls as they are now. */
	void updateRinging();

signals:
	void incoming(const QString &call);
	void statsChanged(const QString &call);
	/* Some call is listed and has not ended, or none any more. */
	void inCallChanged(bool inCall);
	/* A call ended (its row stays a moment): its quality samples and
	 * when it was first established (ms since the epoch, 0 when never). */
	void ended(const QString &call, const QVariantList &samples, qint64 establishedMs);
	/* An ended call's row has gone. */
	void removed();

private:
	void onState(const QJsonObject &ev);
	void end(const QString &id, QJsonObject ev, QJsonObject row);
	void onStats(const QJsonObject &ev);
	void onDisplay(const QJsonObject &ev);
	void onRemoteHold(const QJsonObject &ev);
	void onTransferFailed(const QJsonObject &ev);
	/* Tells the user when the call's hold is still not as asked. */
	void checkHold(const QString &call, bool hold);
	bool isVoicemailCall(const QJsonObject &ev) const;
	void updateInCall();

	CoreLink &link_;
	Peers peers_;
	JsonListModel calls_;
	QHash<QString, QVariantList> stats_;
	/* When each call was first seen established, ms since the epoch. */
	QHash<QString, qint64> established_;
	QSet<QString> declined_;
	/* Outgoing calls the user hung up before they were answered. */
	QSet<QString> cancelling_;
	QSet<QString> parking_;
	/* The hold each call was last asked for, until it is checked. */
	QHash<QString, bool> holdWish_;
	bool inCall_ = false;
};
