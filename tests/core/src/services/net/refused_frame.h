// A frame that no server may send: a text frame masked as only a client
// masks its own. The WebSocket client must refuse it and end the
// connection.
#pragma once

#include <string>

inline std::string masked_text_frame(const std::string &text)
{
	const unsigned char key[4] = {0x12, 0x34, 0x56, 0x78};
	std::string frame = {'\x81', (char)(0x80 | (text.size() & 0x7f))};
	frame.append((const char *)key, sizeof(key));
	for (size_t i = 0; i < text.size(); i++)
		frame += (char)(text[i] ^ key[i % 4]);
	return frame;
}
