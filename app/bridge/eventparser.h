// The core's events read into JSON objects in the order the core sends
// them. A short event is read on the core's thread as it comes; a long one
// (a year's contacts are megabytes of text) is copied and read on a thread
// of this parser's, which would otherwise hold the core's thread, and with
// it the calls' audio, for as long as it takes, and so is every event after
// it until that thread has caught up, so that none overtakes another.
//
// Some events carry a whole list ("contacts.changed" every contact,
// "directory.changed" the whole directory): a newer one of the same name
// makes an older one worthless. One still waiting to be read is dropped
// when a newer comes, and each delivered list carries a mark by which its
// reader learns whether a newer one followed (superseded).
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <thread>

class EventParser
{
public:
	/* A whole list's place among the lists of its name; kind -1: the
	 * event is no whole list. */
	struct Mark {
		int kind = -1;
		quint64 number = 0;
	};
	/* Called with each event read, its text (valid during the call) and
	 * its mark, on the core's thread or the parser's. */
	using Deliver = std::function<void(QJsonObject ev, const QByteArray &text, Mark mark)>;
	/* How a text is read into its event. */
	using Read = std::function<QJsonObject(const QByteArray &text)>;
	/* Bytes of an event's text from which it is read on the parser's
	 * thread. */
	static constexpr qsizetype LongText = 256 * 1024;

	explicit EventParser(Deliver deliver, Read read = readJson);
	~EventParser();
	EventParser(const EventParser &) = delete;
	EventParser &operator=(const EventParser &) = delete;

	/* The event of a JSON text: its object, empty when it holds none. */
	static QJsonObject readJson(const QByteArray &text);

	/* An event's text, from the core's thread (one thread at a time). */
	void take(const char *json);
	/* Whether a newer list of the same name than the marked one was
	 * taken since; false for an event that is no whole list. Any
	 * thread. */
	bool superseded(const Mark &mark) const;
	/* Reads and delivers what was taken, then stops the parser's thread;
	 * the core must have stopped sending. It never waits on a whole
	 * list: one still queued is dropped unread, one being read is left
	 * to the parser's thread, which delivers it to no one and ends
	 * alone, while the events after it are read and delivered here. */
	void stop();

private:
	/* What the parser's thread shares with the parser, kept by both. */
	struct Shared;
	struct Entry;

	/* The parser's thread. */
	static void run(const std::shared_ptr<Shared> &shared, EventParser *parser);

	const Deliver deliver_;
	const Read read_;
	std::shared_ptr<Shared> shared_;
	std::thread thread_;
};
