// Reading WAV files: the one reader behind every player and source that
// takes a WAV file (ring tones and played files, the file source, the
// echo-loop speech, voicemail play-back and greeting import). The header
// is checked against the file's real size before anything is read: chunk
// sizes that run past the end, a missing format or data chunk and too many
// chunks are refused, odd-sized chunks are padded as RIFF wants, and the
// samples are clipped to what the file holds. Not thread-safe per file.
#pragma once

#include "remau.h"

/* The samples of a WAV file, as its header describes them. */
struct wav_format {
	uint32_t srate;
	uint8_t channels;
	enum aufmt fmt;      /* AUFMT_S16LE, AUFMT_PCMA or AUFMT_PCMU */
	uint16_t frame;      /* bytes per sample frame, all channels */
	uint64_t data_off;   /* where the samples start */
	uint64_t data_len;   /* bytes of samples, whole frames, inside the file */
};

/* Reads len bytes at offset off of the file into buf: 0, or an error
 * (EIO for fewer bytes than asked). */
typedef int (wav_read_at_h)(void *arg, uint64_t off, void *buf, size_t len);

/* Parses the header of a WAV file of size bytes read through rd. 0 with
 * the format; EBADMSG when the header does not hold (not RIFF/WAVE, a
 * chunk past the end, no "fmt " before "data", too many chunks, a frame
 * size that disagrees with the channels); ENOSYS for samples of any kind
 * but 16-bit PCM, A-law or µ-law; or the reader's error. */
int wav_header_parse(struct wav_format *wf, wav_read_at_h *rd, void *arg,
		     uint64_t size);

struct wavfile;

/* Opens the regular file at path (a link is followed: safe_open_read) and
 * checks its header (wav_header_parse). 0 with a new reader in *wfp
 * (mem_deref'd by the caller) and the rate, channels and kind of samples
 * in *prm, or the error. */
int wavfile_open(struct wavfile **wfp, struct aufile_prm *prm,
		 const char *path);

/* Reads the next samples, as they are in the file (little-endian), into
 * p: at most *sz bytes, whole frames when *sz allows one. *sz is the
 * number read, 0 at the end. 0, or EIO. */
int wavfile_read(struct wavfile *wf, uint8_t *p, size_t *sz);
