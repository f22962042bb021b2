// The log lines of the network layer's tests, collected by a handler they
// register while a case runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

inline std::mutex log_lock;
inline std::vector<std::string> log_lines;

inline void collect_log(uint32_t, const char *msg)
{
	std::lock_guard<std::mutex> g(log_lock);
	log_lines.emplace_back(msg);
}
