// WAV files byte by byte, for the tests of the WAV reader and of what
// reads WAV files: good ones, and the broken headers that must be refused
// without reading past the file's end.
#pragma once

#include <cstdint>
#include <string>

namespace wavbytes {

inline std::string le(uint64_t v, int bytes)
{
	std::string s;
	for (int i = 0; i < bytes; i++)
		s.push_back((char)(v >> (8 * i)));
	return s;
}

/* A chunk with the size written in its header (which may lie) and its
 * body (a byte of padding is not added). */
inline std::string chunk(const std::string &id, uint32_t size,
			 const std::string &body)
{
	return id + le(size, 4) + body;
}

inline std::string chunk(const std::string &id, const std::string &body)
{
	return chunk(id, (uint32_t)body.size(), body);
}

/* A "fmt " body: format tag, channels, rate, bits; the frame size is
 * channels × bits / 8 unless given. */
inline std::string fmt_body(uint16_t tag, uint16_t ch, uint32_t rate,
			    uint16_t bits, int align = -1)
{
	const uint16_t frame = align < 0 ? (uint16_t)(ch * bits / 8)
					 : (uint16_t)align;
	return le(tag, 2) + le(ch, 2) + le(rate, 4) + le(rate * frame, 4) +
	       le(frame, 2) + le(bits, 2);
}

/* "RIFF", the size (by default what follows it), "WAVE", the chunks. */
inline std::string riff(const std::string &chunks, int64_t size = -1)
{
	return "RIFF" +
	       le(size < 0 ? 4 + chunks.size() : (uint64_t)size, 4) + "WAVE" +
	       chunks;
}

/* 16-bit mono PCM at 8 kHz with these sample bytes. */
inline std::string pcm16(const std::string &data)
{
	return riff(chunk("fmt ", fmt_body(1, 1, 8000, 16)) + chunk("data", data));
}

/* Sizes that run past the file's end: the RIFF size and the "fmt "
 * chunk's are 0x7fffffff in a file of a few dozen bytes. */
inline std::string runaway_sizes()
{
	return riff(chunk("fmt ", 0x7fffffff, fmt_body(1, 1, 8000, 16)) +
		    chunk("data", std::string(16, '\0')), 0x7fffffff);
}

/* A RIFF size of 0x7fffffff and, after the format, a chunk that ends
 * with the file: there is no "data" chunk to find. */
inline std::string no_data_chunk()
{
	return riff(chunk("fmt ", fmt_body(1, 1, 8000, 16)) +
		    chunk("LIST", "abcd"), 0x7fffffff);
}

} // namespace wavbytes
