// Memo clips as Ogg Opus files: 16 kHz stereo, the user's own voice on
// the left, the other party on the right. Pages through libogg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum {
	MEMO_RATE = 16000,
	MEMO_FRAME = 320,           /* samples per channel of 20 ms */
	MEMO_PAGE_PACKETS = 50,
};

enum memo_voices {
	MEMO_BOTH,
	MEMO_ME,
	MEMO_THEM,
};

/* Writes frames of interleaved stereo at path: EINVAL when encoding
 * fails, the system's error when the file can't be created, EIO for a
 * short write or a failing close. A partial file is left to the caller. */
int memo_ogg_write(const char *path, const int16_t *stereo, size_t frames);
/* Reads and decodes a clip into 16 kHz mono samples of the chosen voices
 * (both: their mean). EBADMSG for a file that is not a whole clip, ENOMEM,
 * or the system's error when it can't be read. */
int memo_ogg_read(const char *path, enum memo_voices voices,
		  std::vector<int16_t> &out);
