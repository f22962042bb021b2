// WebSocket frames decoded per second by the client's reader: a stream of
// text messages in single frames of several sizes, and messages split
// into three fragments with a ping between them (the live channel's
// worst ordinary case). The stream is read in 16 KiB pieces, as TLS hands
// it over.
#include "services/net/wsframe.h"
#include "ws_frames.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr size_t READ_PIECE = 16384;

bool count_item(uint8_t opcode, const uint8_t *data, size_t len, void *arg)
{
	(void)data;
	(void)len;
	if (opcode == WS_TEXT)
		++*(size_t *)arg;
	return true;
}

std::string message_of(size_t size)
{
	std::string m = "{\"type\":\"msg\",\"msg_id\":\"m1\",\"body\":\"";
	m += std::string(size > m.size() + 2 ? size - m.size() - 2 : 0, 'x');
	return m + "\"}";
}

void run(benchmark::State &state, const std::string &stream, size_t messages,
	 size_t frames)
{
	struct ws_reader r;
	ws_reader_init(&r, 8388608);
	size_t got = 0;
	for (auto _ : state) {
		for (size_t at = 0; at < stream.size(); at += READ_PIECE) {
			const size_t n = stream.size() - at < READ_PIECE
					 ? stream.size() - at : READ_PIECE;
			if (ws_reader_feed(&r, (const uint8_t *)stream.data() + at,
					   n, count_item, &got)) {
				state.SkipWithError("bad stream");
				break;
			}
		}
	}
	ws_reader_reset(&r);
	if (got != messages * state.iterations())
		state.SkipWithError("messages lost");
	state.SetItemsProcessed((int64_t)(frames * state.iterations()));
	state.SetBytesProcessed((int64_t)(stream.size() * state.iterations()));
}

void BM_WsSingleFrames(benchmark::State &state)
{
	const size_t size = (size_t)state.range(0);
	const size_t count = size >= 65536 ? 64 : 4096;
	std::string stream;
	for (size_t i = 0; i < count; i++)
		stream += svc::ws_text(message_of(size));
	run(state, stream, count, count);
}
BENCHMARK(BM_WsSingleFrames)->Arg(64)->Arg(512)->Arg(4096)->Arg(65536);

void BM_WsFragmentedMessages(benchmark::State &state)
{
	const std::string m = message_of((size_t)state.range(0));
	const size_t third = m.size() / 3;
	std::string stream;
	const size_t count = 2048;
	for (size_t i = 0; i < count; i++)
		stream += svc::ws_frame(svc::WS_OP_TEXT, m.substr(0, third), false) +
			  svc::ws_frame(svc::WS_OP_PING, "") +
			  svc::ws_frame(svc::WS_OP_CONT, m.substr(third, third),
					false) +
			  svc::ws_frame(svc::WS_OP_CONT, m.substr(2 * third));
	run(state, stream, count, count * 4);
}
BENCHMARK(BM_WsFragmentedMessages)->Arg(512)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
