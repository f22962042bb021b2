#include "eventparser.h"

#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

namespace {

/* The events that carry a whole list, by kind. */
constexpr const char *wholeLists[] = {"contacts.changed", "directory.changed"};
constexpr int listKinds = int(std::size(wholeLists));

/* The kind of whole list the text is, -1 when none. The core writes an
 * event's "ev" first. */
int listKind(const char *json, qsizetype len)
{
	static constexpr char head[] = "{\"ev\":\"";
	constexpr qsizetype headLen = qsizetype(sizeof head) - 1;
	if (len < headLen || memcmp(json, head, size_t(headLen)) != 0)
		return -1;
	for (int kind = 0; kind < listKinds; ++kind) {
		const qsizetype nameLen = qsizetype(strlen(wholeLists[kind]));
		if (len > headLen + nameLen &&
		    memcmp(json + headLen, wholeLists[kind], size_t(nameLen)) == 0 &&
		    json[headLen + nameLen] == '"')
			return kind;
	}
	return -1;
}

} // namespace

struct EventParser::Entry {
	QByteArray text;
	Mark mark;
};

struct EventParser::Shared {
	explicit Shared(Read reader) : read(std::move(reader)) {}

	const Read read;
	std::mutex lock;
	std::condition_variable cond;
	std::deque<Entry> queue;      /* guarded by lock */
	bool busy = false;            /* guarded by lock: one is read or delivered */
	bool readingList = false;     /* guarded by lock: a whole list is read */
	bool running = false;         /* guarded by lock */
	/* guarded by lock: the parser stopped without the thread, which
	 * delivers nothing more and ends. */
	bool abandoned = false;
	/* The number of the newest list taken, by kind. */
	std::atomic<quint64> newest[listKinds] = {};

	/* Drops the whole lists still queued (lock held). */
	void dropLists()
	{
		std::erase_if(queue, [](const Entry &e) { return e.mark.kind >= 0; });
	}
};

EventParser::EventParser(Deliver deliver, Read read)
	: deliver_(std::move(deliver)), read_(std::move(read)),
	  shared_(std::make_shared<Shared>(read_))
{
}

EventParser::~EventParser()
{
	stop();
}

QJsonObject EventParser::readJson(const QByteArray &text)
{
	return QJsonDocument::fromJson(text).object();
}

bool EventParser::superseded(const Mark &mark) const
{
	return mark.kind >= 0 && shared_->newest[mark.kind].load() != mark.number;
}

void EventParser::take(const char *json)
{
	const qsizetype len = qsizetype(strlen(json));
	Shared &s = *shared_;
	Mark mark;
	mark.kind = listKind(json, len);
	std::unique_lock<std::mutex> lk(s.lock);
	if (mark.kind >= 0) {
		mark.number = ++s.newest[mark.kind];
		/* An older list of the name that waits goes unread. */
		std::erase_if(s.queue, [&](const Entry &e) { return e.mark.kind == mark.kind; });
	}
	if (s.queue.empty() && !s.busy && len < LongText) {
		/* Nothing waits on the parser's thread, and only this thread
		 * gives it more. */
		lk.unlock();
		const QByteArray text = QByteArray::fromRawData(json, len);
		deliver_(read_(text), text, mark);
		return;
	}
	s.queue.push_back({QByteArray(json, len), mark});
	if (!s.running) {
		try {
			thread_ = std::thread([shared = shared_, this] { run(shared, this); });
			s.running = true;
		}
		catch (...) {
			/* No thread: read here, as a short one is. */
			Entry entry = std::move(s.queue.back());
			s.queue.pop_back();
			lk.unlock();
			deliver_(read_(entry.text), entry.text, entry.mark);
			return;
		}
	}
	s.cond.notify_one();
}

void EventParser::run(const std::shared_ptr<Shared> &shared, EventParser *parser)
{
	Shared &s = *shared;
	std::unique_lock<std::mutex> lk(s.lock);
	for (;;) {
		s.cond.wait(lk, [&s] { return s.abandoned || !s.running || !s.queue.empty(); });
		if (s.abandoned || s.queue.empty())
			return;
		Entry entry = std::move(s.queue.front());
		s.queue.pop_front();
		s.busy = true;
		s.readingList = entry.mark.kind >= 0;
		lk.unlock();
		QJsonObject ev = s.read(entry.text);
		lk.lock();
		s.readingList = false;
		/* The parser went on without this one, and may be gone. */
		if (s.abandoned)
			return;
		/* The parser waits for the delivery to end before it stops. */
		lk.unlock();
		parser->deliver_(std::move(ev), entry.text, entry.mark);
		entry.text.clear();
		lk.lock();
		s.busy = false;
	}
}

void EventParser::stop()
{
	Shared &s = *shared_;
	std::unique_lock<std::mutex> lk(s.lock);
	s.running = false;
	s.dropLists();
	s.cond.notify_all();
	if (!s.readingList) {
		lk.unlock();
		if (thread_.joinable())
			thread_.join();
		return;
	}
	/* A list is being read: the thread is left to it and ends alone;
	 * what came after it is read here. */
	s.abandoned = true;
	std::deque<Entry> rest = std::exchange(s.queue, {});
	auto fresh = std::make_shared<Shared>(read_);
	for (int kind = 0; kind < listKinds; ++kind)
		fresh->newest[kind] = s.newest[kind].load();
	lk.unlock();
	thread_.detach();
	shared_ = std::move(fresh);
	for (const Entry &entry : rest)
		deliver_(read_(entry.text), entry.text, entry.mark);
}
