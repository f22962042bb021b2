// The core's events read into JSON objects in the order the core sends
// them. A short event is read on the core's thread as it comes; a long one
// (a year's contacts are megabytes of text) is copied and read on a thread
// of this parser's, which would otherwise hold the core's thread, and with
// it the calls' audio, for as long as it takes, and so is every event after
// it until that thread has caught up, so that none overtakes another.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class EventParser
{
public:
	/* Called with each event read and its text (valid during the call),
	 * on the core's thread or the parser's. */
	using Deliver = std::function<void(QJsonObject ev, const QByteArray &text)>;
	/* Bytes of an event's text from which it is read on the parser's
	 * thread. */
	static constexpr qsizetype LongText = 256 * 1024;

	explicit EventParser(Deliver deliver);
	~EventParser();
	EventParser(const EventParser &) = delete;
	EventParser &operator=(const EventParser &) = delete;

	/* An event's text, from the core's thread (one thread at a time). */
	void take(const char *json);
	/* Reads and delivers what was taken, then stops the parser's thread;
	 * the core must have stopped sending. */
	void stop();

private:
	void run();

	const Deliver deliver_;
	std::mutex lock_;
	std::condition_variable cond_;
	std::deque<QByteArray> queue_;   /* guarded by lock_ */
	bool reading_ = false;           /* guarded by lock_: one is read */
	bool running_ = false;           /* guarded by lock_ */
	std::thread thread_;
};
