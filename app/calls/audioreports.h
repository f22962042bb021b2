// Poor-audio reports: the user says a call sounds bad; the report is noted
// at once, becomes a short text about the call (who, when, how long, the
// worst quality figures and the last sample) when the call ends, and waits
// in a queue until no call is listed any more, when the whole queue is
// handed over as one summary. Nothing of it is kept on disk.
// Interface thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Calls;

class AudioReports : public QObject
{
	Q_OBJECT

public:
	/* calls: this computer's calls, whose ends it follows. */
	explicit AudioReports(const Calls &calls);

	/* Notes a report for a listed call, once per call. */
	void report(const QString &call);
	/* The call is noted and has not ended. */
	bool reported(const QString &call) const { return noted_.contains(call); }
	/* The call ended: its noted report becomes a text of the queue.
	 * samples: its quality samples, oldest first; establishedAt: ms
	 * since the epoch when it was first established, 0 when never. */
	void finish(const QString &call, const QVariantList &samples,
		    qint64 establishedAt);
	/* Called when an ended call's row has gone: with no call listed,
	 * hands the queue over as one summary. */
	void handOver();

	/* The text of one ended call. */
	static QString text(const QString &noted, const QVariantList &samples,
			    qint64 seconds);

signals:
	void changed();
	/* The queue handed over as one text. */
	void ready(const QString &summary);

private:
	const Calls &calls_;
	QHash<QString, QString> noted_;
	QStringList queue_;
};
