// The signals with which a desktop session, a terminal or a service
// manager ends a program (SIGTERM, SIGINT, SIGHUP) run the program's
// normal shut-down instead of killing it: the handler only writes to a
// pipe, whose read end the interface thread's event loop watches. One
// object per process, made right after the application.
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

class ShutdownSignals : public QObject
{
	Q_OBJECT

public:
	explicit ShutdownSignals(QObject *parent = nullptr);
	~ShutdownSignals() override;

	/* Whether one of the signals has arrived (and been seen by an event
	 * loop) since the object was made. */
	bool requested() const { return requested_; }

signals:
	/* Once, when the first of the signals is seen. */
	void received(int signalNumber);

private:
	void readPipe();

	std::unique_ptr<QSocketNotifier> notifier_;
	bool requested_ = false;
};
