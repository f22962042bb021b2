#include "eventparser.h"

#include <QJsonDocument>

#include <cstring>
#include <utility>

namespace {

QJsonObject parse(const QByteArray &text)
{
	return QJsonDocument::fromJson(text).object();
}

} // namespace

EventParser::EventParser(Deliver deliver) : deliver_(std::move(deliver)) {}

EventParser::~EventParser()
{
	stop();
}

void EventParser::take(const char *json)
{
	const qsizetype len = qsizetype(strlen(json));
	std::unique_lock<std::mutex> lk(lock_);
	if (queue_.empty() && !reading_ && len < LongText) {
		/* Nothing waits on the parser's thread, and only this thread
		 * gives it more. */
		lk.unlock();
		const QByteArray text = QByteArray::fromRawData(json, len);
		deliver_(parse(text), text);
		return;
	}
	queue_.emplace_back(json, len);
	if (!running_) {
		try {
			thread_ = std::thread([this] { run(); });
			running_ = true;
		}
		catch (...) {
			/* No thread: read here, as a short one is. */
			const QByteArray text = std::move(queue_.back());
			queue_.pop_back();
			lk.unlock();
			deliver_(parse(text), text);
			return;
		}
	}
	cond_.notify_one();
}

void EventParser::run()
{
	std::unique_lock<std::mutex> lk(lock_);
	for (;;) {
		cond_.wait(lk, [this] { return !running_ || !queue_.empty(); });
		if (queue_.empty())
			return;
		QByteArray text = std::move(queue_.front());
		queue_.pop_front();
		reading_ = true;
		lk.unlock();
		deliver_(parse(text), text);
		text.clear();
		lk.lock();
		reading_ = false;
	}
}

void EventParser::stop()
{
	{
		std::lock_guard<std::mutex> lk(lock_);
		running_ = false;
		cond_.notify_one();
	}
	if (thread_.joinable())
		thread_.join();
}
