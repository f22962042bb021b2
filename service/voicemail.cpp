// The service's visual voicemail over its API.
#include "voicemail.h"

#include "json_text.h"

#include <algorithm>
#include <cmath>

namespace svc {

namespace {

void put_le(std::string &out, uint32_t v, int bytes)
{
	for (int i = 0; i < bytes; i++)
		out.push_back((char)((v >> (8 * i)) & 0xff));
}


} // namespace

std::string wav_tone(uint32_t rate, uint16_t channels, uint32_t ms,
		     double amp, uint16_t bits)
{
	const uint32_t frames = (uint32_t)((uint64_t)rate * ms / 1000);
	const uint32_t bytes = bits / 8;
	const uint32_t data = frames * channels * bytes;
	std::string w = "RIFF";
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
		for (uint16_t c = 0; c < channels; c++)
			put_le(w, (uint32_t)(s * (1 << (bits - 16))), (int)bytes);
	}
	return w;
}

Voicemail::Voicemail()
{
	add_message("a1b2-0001", "+15551230001", wav_tone(8000, 1, 3000));
	add_message("a1b2-0002", "201", wav_tone(16000, 1, 2000));
	slots_ = {"name", "1", "2"};
	active_ = "1";
	greeting_audio_ = wav_tone(8000, 1, 1500);
}

void Voicemail::add_message(const std::string &id, const std::string &from,
			    const std::string &audio)
{
	std::lock_guard<std::mutex> lk(lock_);
	messages_.push_back({id, from, audio});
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
		  [this](const Request &) {
			  std::lock_guard<std::mutex> lk(lock_);
			  Response out{200, greeting_audio_, "audio/wav"};
			  return out;
		  });
	routes.on("PUT", "/v1/voicemail/greetings/active",
		  [this](const Request &r) { return set_active(r); });
	routes.on("DELETE", "/v1/voicemail/greetings/*",
		  [this](const Request &r) { return remove_greeting(r); });
}

Response Voicemail::list(const Request &r) const
{
	const std::string status = r.param("status");
	std::lock_guard<std::mutex> lk(lock_);
	std::string out = "{\"messages\":[";
	bool first = true;
	for (const Message &m : messages_) {
		if ((status == "new" && m.read) || (status == "saved" && !m.saved))
			continue;
		out += std::string(first ? "" : ",") + "{\"id\":" + jstr(m.id) +
		       ",\"line\":\"1001\",\"from\":" + jstr(m.from) +
		       ",\"received_at\":1765500000,\"duration_ms\":1000,"
		       "\"read\":" + (m.read ? "true" : "false") +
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
	std::lock_guard<std::mutex> lk(lock_);
	for (Message &m : messages_) {
		if (m.id != id)
			continue;
		if (r.body.find("\"read\":true") != std::string::npos)
			m.read = true;
		if (r.body.find("\"read\":false") != std::string::npos)
			m.read = false;
		if (r.body.find("\"saved\":true") != std::string::npos)
			m.saved = true;
		if (r.body.find("\"saved\":false") != std::string::npos)
			m.saved = false;
		return RouteTable::json(200, "{\"id\":" + jstr(m.id) +
			",\"read\":" + (m.read ? "true" : "false") +
			",\"saved\":" + (m.saved ? "true" : "false") + "}");
	}
	return RouteTable::error(404, "not_found");
}

Response Voicemail::remove(const Request &r)
{
	const std::string id = path_segment(r.path, 3);
	std::lock_guard<std::mutex> lk(lock_);
	const auto it = std::find_if(messages_.begin(), messages_.end(),
				     [&](const Message &m) { return m.id == id; });
	if (it == messages_.end())
		return RouteTable::error(404, "not_found");
	messages_.erase(it);
	return Response{204, "", "application/json"};
}

Response Voicemail::greetings() const
{
	std::lock_guard<std::mutex> lk(lock_);
	std::string slots;
	for (const std::string &s : slots_)
		slots += (slots.empty() ? "" : ",") + jstr(s);
	return RouteTable::json(200, "{\"slots\":[" + slots +
				"],\"active_slot\":" + active_ +
				",\"max_seconds\":120}");
}

Response Voicemail::set_active(const Request &r)
{
	const size_t at = r.body.find("\"slot\":");
	const std::string v = at == std::string::npos ? ""
			      : r.body.substr(at + 7, r.body.find('}') - at - 7);
	{
		std::lock_guard<std::mutex> lk(lock_);
		if (v != "null" &&
		    std::find(slots_.begin(), slots_.end(), v) == slots_.end())
			return RouteTable::error(422, "no_such_slot");
		active_ = v;
	}
	return greetings();
}

Response Voicemail::remove_greeting(const Request &r)
{
	const std::string slot = path_segment(r.path, 3);
	std::lock_guard<std::mutex> lk(lock_);
	const auto it = std::find(slots_.begin(), slots_.end(), slot);
	if (it == slots_.end())
		return RouteTable::error(404, "not_found");
	slots_.erase(it);
	if (active_ == slot)
		active_ = "null";
	return Response{204, "", "application/json"};
}

} // namespace svc
