// The service's visual voicemail: a mailbox of messages with their audio,
// and the mailbox greetings with the active one.
#pragma once

#include "routes.h"

#include <cstdint>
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

	/* Adds a message whose audio is the given WAV bytes. */
	void add_message(const std::string &id, const std::string &from,
			 const std::string &audio);
	std::string active_slot() const;   /* "null" or the digit */

private:
	struct Message {
		std::string id, from, audio;
		bool read = false, saved = false;
	};
	Response list(const Request &r) const;
	Response audio(const Request &r) const;
	Response mark(const Request &r);
	Response remove(const Request &r);
	Response greetings() const;
	Response set_active(const Request &r);
	Response remove_greeting(const Request &r);

	mutable std::mutex lock_;
	std::vector<Message> messages_;
	std::vector<std::string> slots_;   /* "name", "1" ... */
	std::string active_ = "null";
	std::string greeting_audio_;
};

} // namespace svc
