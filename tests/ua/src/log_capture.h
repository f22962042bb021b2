// Collects the engine's log lines (with their levels) while a test runs.
// Only one capture is active at a time; lines of every level are kept and
// nothing is printed.
#pragma once

#include "log.h"

#include <mutex>
#include <string>
#include <vector>

class LogCapture {
public:
	struct Line {
		uint32_t level;
		std::string text;
	};

	LogCapture()
	{
		active() = this;
		prev_level_ = log_level_get();
		log_level_set(LEVEL_DEBUG);
		log_enable_stdout(false);
		log_.h = handler;
		log_register_handler(&log_);
	}

	~LogCapture()
	{
		log_unregister_handler(&log_);
		log_level_set(prev_level_);
		active() = nullptr;
	}

	LogCapture(const LogCapture &) = delete;
	LogCapture &operator=(const LogCapture &) = delete;

	std::vector<Line> lines() const
	{
		std::lock_guard<std::mutex> lk(lock_);
		return lines_;
	}

	std::vector<std::string> texts() const
	{
		std::vector<std::string> out;
		for (const Line &l : lines())
			out.push_back(l.text);
		return out;
	}

	/* Whether a line with exactly this text (and this level) came. */
	bool has(const std::string &text, uint32_t level) const
	{
		for (const Line &l : lines())
			if (l.text == text && l.level == level)
				return true;
		return false;
	}

	/* Whether a line starting with this text came. */
	bool has_prefix(const std::string &prefix) const
	{
		for (const Line &l : lines())
			if (l.text.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}

	void clear()
	{
		std::lock_guard<std::mutex> lk(lock_);
		lines_.clear();
	}

private:
	static LogCapture *&active()
	{
		static LogCapture *cap;
		return cap;
	}

	static void handler(uint32_t level, const char *msg)
	{
		LogCapture *cap = active();
		if (!cap)
			return;
		std::lock_guard<std::mutex> lk(cap->lock_);
		cap->lines_.push_back({level, msg});
	}

	struct log log_ = {};
	enum log_level prev_level_ = LEVEL_INFO;
	mutable std::mutex lock_;
	std::vector<Line> lines_;
};
