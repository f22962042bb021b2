// WebSocket frames as the local service's live channels use them: the
// server writes plain frames and reads the clients' masked ones.
#pragma once

#include <string>

namespace svc {

enum WsOpcode {
	WS_OP_CONT = 0,
	WS_OP_TEXT = 1,
	WS_OP_BINARY = 2,
	WS_OP_CLOSE = 8,
	WS_OP_PING = 9,
	WS_OP_PONG = 10,
};

struct WsFrame {
	int opcode = 0;
	bool fin = false;
	bool masked = false;
	std::string payload;     /* unmasked */
};

/* One frame as a server sends it. */
std::string ws_frame(int opcode, const std::string &payload, bool fin = true);
/* A text message in one frame. */
inline std::string ws_text(const std::string &text)
{
	return ws_frame(WS_OP_TEXT, text);
}
/* Takes the first whole frame off buf; false while it is incomplete. */
bool ws_take_frame(std::string &buf, WsFrame &frame);
/* The Sec-WebSocket-Accept of a Sec-WebSocket-Key. */
std::string ws_accept(const std::string &key);

} // namespace svc
