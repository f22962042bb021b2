// WAV files that the core's file player is still writing: the sizes in
// their headers are not final until the player closes them, so what they
// hold so far is read from the file's length. A test waits for the audio
// it needs to be there, not for a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

/* Where the samples begin in a WAV file's bytes (after the "data" chunk's
 * header); npos when its header is not there (yet). */
inline size_t wav_data_start(const std::string &bytes)
{
	const size_t data = bytes.find("data");
	return data == std::string::npos ? data : data + 8;
}

/* The seconds of audio the file holds so far; 0 before its header. */
inline double wav_seconds_written(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::string head(256, '\0');
	in.read(head.data(), (std::streamsize)head.size());
	head.resize((size_t)in.gcount());
	const size_t fmt = head.find("fmt ");
	const size_t start = wav_data_start(head);
	struct stat st;
	if (fmt == std::string::npos || start == std::string::npos ||
	    fmt + 20 > head.size() || stat(path.c_str(), &st) != 0 ||
	    (size_t)st.st_size < start)
		return 0;
	/* The "fmt " chunk's bytes a second. */
	uint32_t rate = 0;
	for (int i = 3; i >= 0; i--)
		rate = rate << 8 | (uint8_t)head[fmt + 16 + (size_t)i];
	return rate ? (double)((size_t)st.st_size - start) / rate : 0;
}

/* Polls until cond holds, for a minute: a deadline only a hang misses. */
template <typename Cond> bool poll_until(Cond cond)
{
	const auto until = std::chrono::steady_clock::now() +
			   std::chrono::minutes(1);
	while (!cond()) {
		if (std::chrono::steady_clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return true;
}

/* Waits until the file holds at least that many seconds of audio. */
inline bool wav_reaches_seconds(const std::string &path, double seconds)
{
	return poll_until([&] { return wav_seconds_written(path) >= seconds; });
}
