// Notices network changes by polling the interface list: new addresses
// that hold for two polls in a row, and gaps between polls that only a
// sleeping machine explains.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class NetWatch : public QObject
{
	Q_OBJECT

public:
	explicit NetWatch(QObject *parent = nullptr);

	void start();
	void stop();
	bool isActive() const { return timer_.isActive(); }

	/* The state to compare: the live interface list, or the test file's
	 * content when SVILO_NETWATCH_FILE names one. */
	QString read() const;
	/* Milliseconds since the epoch, moved forward by the number in the
	 * SVILO_NETWATCH_CLOCK file when one is named. */
	qint64 now() const;
	static QString signature();

	void poll();

signals:
	void changed(const QString &reason);

private:
	QTimer timer_;
	qint64 lastPoll_ = 0;
	QString current_;
	QString candidate_;
	const QString testFile_;
	const QString clockFile_;
};
