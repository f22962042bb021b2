// The service's visual voicemail over its API.
#include "voicemail.h"

#include "json_text.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace svc {

namespace {

// Keeps a mailbox of messages and greetings in memory and answers the HTTP routes that list, play,
// change and delete them. install() binds the routes to the private handlers, which reach the
// shared state under lock_; that mutex is not recursive, so a method holding it must release it
// before calling another that locks. Changes to messages end in tell_counts(), which reports the
// counts per line when they differ from those last told. Audio is held as whole WAV files, and its
// duration is worked out from their bytes for each listing.
void put_le(std::string &out, uint32_t v, int bytes)
{
	// Least significant byte first, whatever the host's byte order: 44 in 4 bytes gives 2c 00 00
	// 00.
	for (int i = 0; i < bytes; i++)
		out.push_back((char)((v >> (8 * i)) & 0xff));
}

uint32_t get_le32(const std::string &in, size_t at)
{
	uint32_t v = 0;
	// From the highest byte down, so that the one at `at` ends lowest. The uint8_t cast keeps a
	// byte of 0x80 or more from sign-extending over the others. The caller makes sure that four
	// bytes are there.
	for (int i = 3; i >= 0; i--)
		v = (v << 8) | (uint8_t)in[at + (size_t)i];
	return v;
}

/* The length of a WAV file's sound in milliseconds; 0 when it is no WAV
 * file or holds no sound. */
uint32_t wav_ms(const std::string &wav)
{
	// compare() gives 0 on a match, so a non-zero result refuses the file. The 44 bytes of a plain
	// header also keep the read at offset 28 inside the string.
	if (wav.size() < 44 || wav.compare(0, 4, "RIFF") || wav.compare(8, 4, "WAVE"))
		return 0;
	const uint32_t byte_rate = get_le32(wav, 28);
	const size_t data = wav.find("data", 12);
	// A zero rate would divide by zero below, and the chunk's 8-byte head must be whole before its
	// size is read.
	if (!byte_rate || data == std::string::npos || data + 8 > wav.size())
		return 0;
	// The declared size is capped to the bytes that follow it, so a header claiming more does not
	// lengthen the sound. The 64-bit type matters: len * 1000 passes 32 bits above about 4.29
	// million bytes. 48000 bytes at 16000 a second give 3000 ms.
	const uint64_t len = std::min<uint64_t>(get_le32(wav, data + 4),
						wav.size() - data - 8);
	return (uint32_t)(len * 1000 / byte_rate);
}

/* A moment for the documents: days ago at that hour, ISO 8601 in UTC. */
std::string moment(int days_ago, int hour)
{
	char out[32];
	const std::time_t t = std::time(nullptr) - (std::time_t)days_ago * 86400;
	std::tm tm{};
	gmtime_r(&t, &tm);
	// The time of day is overwritten after the days are taken off, so the date comes from now and
	// the clock is fixed: moment(0, 12) is today at 12:15:00. hour must be 0 to 23, as nothing
	// normalizes it.
	tm.tm_hour = hour;
	tm.tm_min = 15;
	tm.tm_sec = 0;
	std::strftime(out, sizeof(out), "%Y-%m-%dT%H:%M:%SZ", &tm);
	return out;
}

bool slot_ok(const std::string &slot)
{
	// Refuses "0", "10" and the empty string. Uploads need this check because they create slots;
	// the other handlers look up slots that exist.
	return slot == "name" || (slot.size() == 1 && slot[0] >= '1' && slot[0] <= '9');
}


} // namespace

// Writes a 44-byte header, then the samples, the same value in each channel of a frame. At 8000
// Hz, one channel, 16 bits and 3000 ms: 24000 frames, 48000 data bytes. bits must be a whole
// number of bytes and at least 16, since the scaling below shifts by bits - 16.
std::string wav_tone(uint32_t rate, uint16_t channels, uint32_t ms,
		     double amp, uint16_t bits)
{
	// Multiplied in 64 bits: at 48000 Hz a 32-bit product would wrap after about 89 seconds.
	const uint32_t frames = (uint32_t)((uint64_t)rate * ms / 1000);
	const uint32_t bytes = bits / 8;
	const uint32_t data = frames * channels * bytes;
	std::string w = "RIFF";
	// The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
	put_le(w, 36 + data, 4);
	w += "WAVEfmt ";
	put_le(w, 16, 4);
	put_le(w, 1, 2);
	put_le(w, channels, 2);
	put_le(w, rate, 4);
	put_le(w, rate * channels * bytes, 4);
	put_le(w, channels * bytes, 2);
	put_le(w, bits, 2);
	w += "data";
	put_le(w, data, 4);
	for (uint32_t i = 0; i < frames; i++) {
		const int32_t s = (int32_t)(amp * std::sin(2 * M_PI * 440 * i /
							    rate));
		// Scales the 16-bit value to the sample's width, by 256 for 24 bits; put_le() then keeps
		// the low bytes, which hold negative values in two's complement.
		for (uint16_t c = 0; c < channels; c++)
			put_le(w, (uint32_t)(s * (1 << (bits - 16))), (int)bytes);
	}
	return w;
}

Voicemail::Voicemail()
{
	add_message("a1b2-0001", "+15551230001", wav_tone(8000, 1, 3000));
	add_message("a1b2-0002", "201", wav_tone(16000, 1, 2000));
	greetings_["name"] = {wav_tone(8000, 1, 900), moment(20, 9)};
	greetings_["1"] = {wav_tone(8000, 1, 1500), moment(10, 14)};
	greetings_["2"] = {wav_tone(8000, 1, 2500), ""};
	active_ = "1";
}

void Voicemail::add_message(const std::string &id, const std::string &from,
			    const std::string &audio, int line,
			    const std::string &name)
{
	{
		std::lock_guard<std::mutex> lk(lock_);
		messages_.push_back({id, from, audio, line, name});
	}
	tell_counts();
}

void Voicemail::on_counts(CountsHandler handler)
{
	{
		std::lock_guard<std::mutex> lk(lock_);
		counts_ = std::move(handler);
		// Forgetting what was told makes a new handler hear the current counts even if the former
		// one had them. With no messages both maps are empty and nothing is told.
		told_.clear();
	}
	tell_counts();
}

void Voicemail::tell_counts()
{
	std::lock_guard<std::mutex> lk(lock_);
	if (!counts_)
		return;
	// Lines told before start at zero, so a line that loses its last message is still reported:
	// {1: (1, 0)} becomes {1: (0, 0)}. The entry stays in told_, so the zero is told once.
	std::map<int, std::pair<int, int>> now;
	for (const auto &told : told_)
		now[told.first] = {0, 0};
	for (const Message &m : messages_)
		++(m.read ? now[m.line].second : now[m.line].first);
	if (now == told_)
		return;
	told_ = now;
	/* Under the lock, so that the counts are told in their order. */
	for (const auto &[line, count] : now)
		counts_(line, count.first, count.second);
}

std::string Voicemail::greeting_audio(const std::string &slot) const
{
	std::lock_guard<std::mutex> lk(lock_);
	const auto it = greetings_.find(slot);
	return it == greetings_.end() ? "" : it->second.audio;
}

std::string Voicemail::active_slot() const
{
	std::lock_guard<std::mutex> lk(lock_);
	return active_;
}

void Voicemail::install(RouteTable &routes)
{
	routes.on("GET", "/v1/voicemail/messages",
		  [this](const Request &r) { return list(r); });
	routes.on("GET", "/v1/voicemail/messages/*/audio",
		  [this](const Request &r) { return audio(r); });
	routes.on("PATCH", "/v1/voicemail/messages/*",
		  [this](const Request &r) { return mark(r); });
	routes.on("DELETE", "/v1/voicemail/messages/*",
		  [this](const Request &r) { return remove(r); });
	routes.on("GET", "/v1/voicemail/greetings",
		  [this](const Request &) { return greetings(); });
	routes.on("GET", "/v1/voicemail/greetings/*/audio",
		  [this](const Request &r) { return greeting_audio_of(r); });
	// The wildcard PUT below fits this path too; upload_greeting() would answer it with 404, as
	// "active" is no slot.
	routes.on("PUT", "/v1/voicemail/greetings/active",
		  [this](const Request &r) { return set_active(r); });
	routes.on("PUT", "/v1/voicemail/greetings/*",
		  [this](const Request &r) { return upload_greeting(r); });
	routes.on("DELETE", "/v1/voicemail/greetings/*",
		  [this](const Request &r) { return remove_greeting(r); });
}

Response Voicemail::list(const Request &r) const
{
	const std::string status = r.param("status");
	std::lock_guard<std::mutex> lk(lock_);
	std::string out = "{\"messages\":[";
	bool first = true;
	int age = 0;
	for (const Message &m : messages_) {
		// Counted before the filter, so a message keeps its date whatever status is asked for: the
		// first gets today at 9:15, the second yesterday at 10:15.
		age++;
		if ((status == "new" && m.read) || (status == "saved" && !m.saved))
			continue;
		const std::string from = "{\"number\":" + jstr(m.from) +
			(m.name.empty() ? "" : ",\"name\":" + jstr(m.name)) + "}";
		out += std::string(first ? "" : ",") + "{\"id\":" + jstr(m.id) +
		       ",\"line\":" + std::to_string(m.line) + ",\"from\":" + from +
		       ",\"received_at\":" + jstr(moment(age - 1, 8 + age % 10)) +
		       ",\"duration_ms\":" + std::to_string(wav_ms(m.audio)) +
		       ",\"read\":" + (m.read ? "true" : "false") +
		       ",\"saved\":" + (m.saved ? "true" : "false") + "}";
		first = false;
	}
	return RouteTable::json(200, out + "]}");
}

Response Voicemail::audio(const Request &r) const
{
	const std::string id = path_segment(r.path, 3);
	std::lock_guard<std::mutex> lk(lock_);
	for (const Message &m : messages_)
		if (m.id == id)
			return Response{200, m.audio, "audio/wav"};
	return RouteTable::error(404, "not_found");
}

Response Voicemail::mark(const Request &r)
{
	const std::string id = path_segment(r.path, 3);
	Response answer = RouteTable::error(404, "not_found");
	{
		std::lock_guard<std::mutex> lk(lock_);
		for (Message &m : messages_) {
			if (m.id != id)
				continue;
			// The flags are matched as exact text, with no blank after the colon. A flag not named
			// keeps its value, and false wins if both are given.
			if (r.body.find("\"read\":true") != std::string::npos)
				m.read = true;
			if (r.body.find("\"read\":false") != std::string::npos)
				m.read = false;
			if (r.body.find("\"saved\":true") != std::string::npos)
				m.saved = true;
			if (r.body.find("\"saved\":false") != std::string::npos)
				m.saved = false;
			answer = RouteTable::json(200, "{\"id\":" + jstr(m.id) +
				",\"read\":" + (m.read ? "true" : "false") +
				",\"saved\":" + (m.saved ? "true" : "false") + "}");
			break;
		}
	}
	tell_counts();
	return answer;
}

Response Voicemail::remove(const Request &r)
{
	const std::string id = path_segment(r.path, 3);
	{
		std::lock_guard<std::mutex> lk(lock_);
		const auto it = std::find_if(messages_.begin(), messages_.end(),
					     [&](const Message &m) { return m.id == id; });
		if (it == messages_.end())
			return RouteTable::error(404, "not_found");
		messages_.erase(it);
	}
	tell_counts();
	return Response{204, "", "application/json"};
}

Response Voicemail::greetings() const
{
	std::lock_guard<std::mutex> lk(lock_);
	std::string slots, name = "null";
	for (const auto &[slot, g] : greetings_) {
		const std::string facts = "\"duration_ms\":" + std::to_string(wav_ms(g.audio)) +
			(g.recorded_at.empty() ? "" : ",\"recorded_at\":" + jstr(g.recorded_at));
		if (slot == "name")
			name = "{" + facts + "}";
		else
			slots += (slots.empty() ? "{\"slot\":" : ",{\"slot\":") + slot + "," + facts + "}";
	}
	// active_ and the slots go in without quotes: they are a single digit or null, which is valid
	// JSON as it stands.
	return RouteTable::json(200, "{\"slots\":[" + slots + "],\"active_slot\":" + active_ +
				",\"name\":" + name + ",\"max_seconds\":120}");
}

Response Voicemail::greeting_audio_of(const Request &r) const
{
	const std::string audio = greeting_audio(path_segment(r.path, 3));
	// Empty can stand for "no such slot" because uploads without sound are refused.
	if (audio.empty())
		return RouteTable::error(404, "not_found");
	return Response{200, audio, "audio/wav"};
}

Response Voicemail::set_active(const Request &r)
{
	const size_t at = r.body.find("\"slot\":");
	// Skips the 7 characters of the key: in {"slot":2} the key is at 1 and the brace at 9, which
	// leaves one character, "2". A missing key gives "", which no slot has, so it ends in 422.
	const std::string v = at == std::string::npos ? ""
			      : r.body.substr(at + 7, r.body.find('}') - at - 7);
	{
		std::lock_guard<std::mutex> lk(lock_);
		if (v != "null" && (v == "name" || !greetings_.count(v)))
			return RouteTable::error(422, "no_such_slot");
		active_ = v;
	}
	return greetings();
}

Response Voicemail::upload_greeting(const Request &r)
{
	const std::string slot = path_segment(r.path, 3);
	if (!slot_ok(slot))
		return RouteTable::error(404, "not_found");
	if (r.body.size() > GREETING_MAX)
		return RouteTable::error(413, "too_large");
	if (!wav_ms(r.body))
		return RouteTable::error(415, "unsupported");
	std::lock_guard<std::mutex> lk(lock_);
	greetings_[slot] = {r.body, moment(0, 12)};
	return Response{204, "", "application/json"};
}

Response Voicemail::remove_greeting(const Request &r)
{
	const std::string slot = path_segment(r.path, 3);
	std::lock_guard<std::mutex> lk(lock_);
	if (!greetings_.erase(slot))
		return RouteTable::error(404, "not_found");
	// active_ must name a slot that exists or be "null".
	if (active_ == slot)
		active_ = "null";
	return Response{204, "", "application/json"};
}

} // namespace svc
