// A new mailbox greeting made on this computer: a WAV file imported and
// conditioned into the draft, the draft played back and handed over for
// upload as an 8 kHz 16-bit mono WAV file.
#include "events.h"
#include "remau.h"
#include "services/vmstore/condition.h"
#include "services/vmstore/vmstore.h"
#include "wavfile.h"

#include <cerrno>
#include <cstring>

namespace {

enum {
	RATE_MIN = 8000,
	RATE_MAX = 96000,
	IMPORT_SECONDS = 240,
	READ_BLOCK = 8192,
	WAV_HEADER = 44,
};

struct {
	int16_t *samples;          /* 8000 Hz mono, null: no draft */
	size_t count;
} draft;

void tell_ready(void)
{
	struct odict *ev = nullptr;
	if (core_event_alloc(&ev, "voicemail.recording"))
		return;
	(void)odict_add_str(ev, "state", "ready");
	(void)odict_add_int(ev, "duration_ms",
			    (int64_t)(draft.count * 1000 / GREETING_RATE));
	core_event_send(ev);
}

/* Reads the WAV file at path as mono (stereo frames averaged), at most
 * IMPORT_SECONDS of it; ENOTSUP for anything but 16-bit PCM, 1 or 2
 * channels, 8000 to 96000 Hz. */
int read_mono(const char *path, int16_t **xp, size_t *countp, uint32_t *ratep)
{
	struct wavfile *af = nullptr;
	struct aufile_prm prm = {};
	if (!str_isset(path) || wavfile_open(&af, &prm, path))
		return ENOTSUP;
	if (prm.fmt != AUFMT_S16LE || prm.channels < 1 || prm.channels > 2 ||
	    prm.srate < RATE_MIN || prm.srate > RATE_MAX) {
		mem_deref(af);
		return ENOTSUP;
	}
	const size_t cap = (size_t)prm.srate * IMPORT_SECONDS;
	int16_t *x = (int16_t *)mem_alloc(cap * sizeof(int16_t), nullptr);
	int err = x ? 0 : ENOMEM;
	size_t count = 0;
	int16_t block[READ_BLOCK / 2];
	while (!err && count < cap) {
		size_t n = sizeof(block);
		err = wavfile_read(af, (uint8_t *)block, &n);
		const size_t frames = n / 2 / prm.channels;
		if (err || !frames)
			break;
		for (size_t i = 0; i < frames && count < cap; i++)
			x[count++] = prm.channels == 1
					     ? block[i]
					     : (int16_t)(((int)block[2 * i] +
							  block[2 * i + 1]) / 2);
	}
	mem_deref(af);
	if (err) {
		mem_deref(x);
		return err;
	}
	*xp = x;
	*countp = count;
	*ratep = prm.srate;
	return 0;
}

void put_le(uint8_t *p, uint32_t v, int bytes)
{
	for (int i = 0; i < bytes; i++)
		p[i] = (uint8_t)(v >> (8 * i));
}

/* The draft as the bytes of a 16-bit PCM mono WAV file at 8000 Hz. */
struct mbuf *draft_wav(void)
{
	const size_t data = draft.count * 2;
	struct mbuf *mb = mbuf_alloc(WAV_HEADER + data);
	if (!mb)
		return nullptr;
	uint8_t *h = mb->buf;
	memcpy(h, "RIFF", 4);
	put_le(h + 4, (uint32_t)(36 + data), 4);
	memcpy(h + 8, "WAVEfmt ", 8);
	put_le(h + 16, 16, 4);
	put_le(h + 20, 1, 2);
	put_le(h + 22, 1, 2);
	put_le(h + 24, GREETING_RATE, 4);
	put_le(h + 28, GREETING_RATE * 2, 4);
	put_le(h + 32, 2, 2);
	put_le(h + 34, 16, 2);
	memcpy(h + 36, "data", 4);
	put_le(h + 40, (uint32_t)data, 4);
	uint8_t *p = h + WAV_HEADER;
	for (size_t i = 0; i < draft.count; i++)
		put_le(p + 2 * i, (uint16_t)draft.samples[i], 2);
	mb->end = WAV_HEADER + data;
	return mb;
}

/* Writes "draft.wav"; its path in path. */
int draft_write(struct mbuf **wavp, char *path, size_t size,
		const char **error)
{
	if (!draft.samples) {
		*error = "no_draft";
		return ENOENT;
	}
	struct mbuf *wav = draft_wav();
	if (!wav || vm_file_write("draft.wav", wav->buf, wav->end, path,
				  size)) {
		mem_deref(wav);
		*error = "no_storage";
		return EIO;
	}
	*wavp = wav;
	return 0;
}

} // namespace

int vmgreeting_import(const struct odict *args, struct odict **data,
		      const char **error)
{
	(void)data;
	int16_t *x = nullptr, *out = nullptr;
	size_t count = 0, n = 0;
	uint32_t rate = 0;
	int err = read_mono(odict_get_str(args, "file"), &x, &count, &rate);
	if (err == ENOTSUP) {
		*error = "unsupported";
		return EINVAL;
	}
	if (!err)
		err = greeting_condition(x, count, rate, &out, &n);
	mem_deref(x);
	if (err == ENODATA) {
		*error = "silence";
		return EINVAL;
	}
	if (err)
		return err;
	vmgreeting_draft_replace(out, n);
	if (n >= GREETING_MAX) {
		*error = "too_long";
		return EINVAL;
	}
	tell_ready();
	return 0;
}

int vmgreeting_draft_play(const struct odict *args, struct odict **data,
			  const char **error)
{
	(void)args;
	(void)data;
	struct mbuf *wav = nullptr;
	char path[1024];
	int err = draft_write(&wav, path, sizeof(path), error);
	mem_deref(wav);
	if (err)
		return err;
	/* The draft is the module's own file: any failure is the
	 * player's. */
	const char *failed = nullptr;
	if (vmplay_load(path, "draft", &failed)) {
		*error = "device_error";
		return EIO;
	}
	return 0;
}

int vmgreeting_draft_wav(struct mbuf **wavp, const char **error)
{
	char path[1024];
	return draft_write(wavp, path, sizeof(path), error);
}

void vmgreeting_draft_replace(int16_t *samples, size_t n)
{
	mem_deref(draft.samples);
	draft.samples = samples;
	draft.count = n;
}

void vmgreeting_close(void)
{
	draft.samples = (int16_t *)mem_deref(draft.samples);
	draft.count = 0;
}
