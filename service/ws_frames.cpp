// WebSocket frames of the local service.
#include "ws_frames.h"

#include <cstdint>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace svc {

// Builds and parses WebSocket frames as byte strings and computes the handshake's accept value. A
// reader appends received bytes to one buffer and calls ws_take_frame() until it returns false; an
// incomplete frame leaves buffer and frame untouched.
std::string ws_frame(int opcode, const std::string &payload, bool fin)
{
	std::string out;
	out += (char)((fin ? 0x80 : 0) | (opcode & 0x0f));
	const uint64_t len = payload.size();
	// The shortest form, high byte first: 125 fits one byte, 126 becomes 7e 00 7e, and 65536 takes
	// the eight-byte form.
	if (len < 126)
		out += (char)len;
	else if (len <= 0xffff) {
		out += (char)126;
		out += (char)(len >> 8);
		out += (char)len;
	}
	else {
		out += (char)127;
		for (int i = 7; i >= 0; i--)
			out += (char)(len >> (8 * i));
	}
	return out + payload;
}

bool ws_take_frame(std::string &buf, WsFrame &frame)
{
	if (buf.size() < 2)
		return false;
	const auto *b = (const uint8_t *)buf.data();
	size_t pos = 2;
	uint64_t len = b[1] & 0x7f;
	if (len == 126) {
		if (buf.size() < 4)
			return false;
		len = (uint64_t)b[2] << 8 | b[3];
		pos = 4;
	}
	else if (len == 127) {
		if (buf.size() < 10)
			return false;
		len = 0;
		for (int i = 0; i < 8; i++)
			len = len << 8 | b[2 + i];
		pos = 10;
	}
	const bool masked = b[1] & 0x80;
	uint8_t mask[4] = {0, 0, 0, 0};
	if (masked) {
		if (buf.size() < pos + 4)
			return false;
		for (int i = 0; i < 4; i++)
			mask[i] = b[pos + i];
		pos += 4;
	}
	// Subtracting avoids pos + len, which a huge declared length could wrap around.
	if (buf.size() - pos < len)
		return false;
	frame.fin = b[0] & 0x80;
	frame.opcode = b[0] & 0x0f;
	frame.masked = masked;
	frame.payload = buf.substr(pos, (size_t)len);
	// An unmasked frame keeps the zero mask, so the XOR changes nothing.
	for (size_t i = 0; i < frame.payload.size(); i++)
		frame.payload[i] = (char)(frame.payload[i] ^ mask[i & 3]);
	buf.erase(0, pos + (size_t)len);
	return true;
}

std::string ws_accept(const std::string &key)
{
	const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
	unsigned char digest[SHA_DIGEST_LENGTH];
	SHA1((const unsigned char *)text.data(), text.size(), digest);
	unsigned char out[64];
	// 20 digest bytes give 28 characters; n leaves out the final NUL.
	const int n = EVP_EncodeBlock(out, digest, sizeof(digest));
	return std::string((const char *)out, (size_t)n);
}

} // namespace svc
