// The service's visual voicemail: a mailbox of messages with their audio,
// and the mailbox greetings with the active one.
#pragma once

#include "routes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace svc {

/* A PCM WAV file of bits-bit samples: a 440 Hz tone of amplitude amp
 * (of 16-bit full scale; 0: silence) for ms milliseconds. */
std::string wav_tone(uint32_t rate, uint16_t channels, uint32_t ms,
		     double amp = 8000, uint16_t bits = 16);

class Voicemail {
public:
	Voicemail();
	void install(RouteTable &routes);

	/* Adds a message of line's mailbox whose audio is the given WAV
	 * bytes, from a number (and a name when not empty). */
	void add_message(const std::string &id, const std::string &from,
			 const std::string &audio, int line = 1,
			 const std::string &name = "");
	/* Told each line's counts of new and old messages: at once for the
	 * lines that have messages, then after every change. The handler
	 * runs under the mailbox's lock: it must not call back. */
	using CountsHandler = std::function<void(int line, int fresh, int old)>;
	void on_counts(CountsHandler handler);
	std::string active_slot() const;   /* "null" or the digit */
	/* The audio of a greeting slot ("1" to "9" or "name"), "" when none. */
	std::string greeting_audio(const std::string &slot) const;
	/* The largest greeting upload taken; a larger one is refused (413). */
	static constexpr size_t GREETING_MAX = 8u << 20;

private:
	struct Message {
		std::string id, from, audio;
		int line = 1;
		std::string name;
		bool read = false, saved = false;
	};
	struct Greeting {
		std::string audio, recorded_at;
	};
	/* Tells the handler every line's counts when they changed, a line
	 * whose last message went included. Without the lock held. */
	void tell_counts();
	Response list(const Request &r) const;
	Response audio(const Request &r) const;
	Response mark(const Request &r);
	Response remove(const Request &r);
	Response greetings() const;
	Response greeting_audio_of(const Request &r) const;
	Response set_active(const Request &r);
	Response upload_greeting(const Request &r);
	Response remove_greeting(const Request &r);

	mutable std::mutex lock_;
	std::vector<Message> messages_;
	std::map<std::string, Greeting> greetings_;   /* "1" ... "9", "name" */
	std::string active_ = "null";
	CountsHandler counts_;
	std::map<int, std::pair<int, int>> told_;   /* line: new, old */
};

} // namespace svc
