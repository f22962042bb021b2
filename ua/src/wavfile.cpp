// Reading WAV files, their header checked against the file's size.
#include "wavfile.h"

#include "safefile.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

struct wavfile {
	int fd;
	uint64_t pos;   /* next byte to read */
	uint64_t end;   /* end of the samples */
	uint16_t frame;
};

namespace {

enum {
	WAV_CHUNKS_MAX = 64,         /* chunks looked at before "data" */
	WAV_CHANNELS_MAX = 8,
	WAV_RATE_MAX = 384000,
	WAV_FMT_MIN = 16,            /* bytes of a "fmt " chunk's body */
	WAV_TAG_PCM = 1,
	WAV_TAG_ALAW = 6,
	WAV_TAG_ULAW = 7,
};

uint32_t le32(const uint8_t *p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
	       (uint32_t)p[3] << 24;
}

uint16_t le16(const uint8_t *p)
{
	return (uint16_t)(p[0] | p[1] << 8);
}

/* The "fmt " body: what kind of samples, and whether the header holds. */
int fmt_parse(struct wav_format *wf, const uint8_t *b)
{
	const uint16_t tag = le16(b);
	const uint16_t ch = le16(b + 2);
	const uint32_t rate = le32(b + 4);
	const uint16_t align = le16(b + 12);
	const uint16_t bits = le16(b + 14);

	if (!ch || !rate)
		return EBADMSG;
	if (ch > WAV_CHANNELS_MAX || rate > WAV_RATE_MAX)
		return ENOSYS;
	if (tag == WAV_TAG_PCM && bits == 16)
		wf->fmt = AUFMT_S16LE;
	else if ((tag == WAV_TAG_ALAW || tag == WAV_TAG_ULAW) && bits == 8)
		wf->fmt = tag == WAV_TAG_ALAW ? AUFMT_PCMA : AUFMT_PCMU;
	else
		return ENOSYS;
	if (align != ch * bits / 8)
		return EBADMSG;
	wf->srate = rate;
	wf->channels = (uint8_t)ch;
	wf->frame = align;
	return 0;
}

void wavfile_destructor(void *arg)
{
	struct wavfile *wf = (struct wavfile *)arg;
	if (wf->fd >= 0)
		(void)close(wf->fd);
}

/* Reads exactly len bytes at off, or fewer at the end of the file. */
ssize_t read_at(int fd, uint64_t off, void *buf, size_t len)
{
	size_t done = 0;
	while (done < len) {
		const ssize_t n = pread(fd, (uint8_t *)buf + done, len - done,
					(off_t)(off + done));
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -1;
		if (n == 0)
			break;
		done += (size_t)n;
	}
	return (ssize_t)done;
}

int file_read_at(void *arg, uint64_t off, void *buf, size_t len)
{
	const struct wavfile *wf = (const struct wavfile *)arg;
	return read_at(wf->fd, off, buf, len) == (ssize_t)len ? 0 : EIO;
}

} // namespace

int wav_header_parse(struct wav_format *wf, wav_read_at_h *rd, void *arg,
		     uint64_t size)
{
	if (!wf || !rd)
		return EINVAL;
	uint8_t b[12];
	if (size < sizeof(b))
		return EBADMSG;
	int err = rd(arg, 0, b, sizeof(b));
	if (err)
		return err;
	if (memcmp(b, "RIFF", 4) || memcmp(b + 8, "WAVE", 4))
		return EBADMSG;
	/* A RIFF size past the file's end (a file cut short, or a lie) ends
	 * the walk at the file's end. */
	const uint64_t riff_end = 8 + (uint64_t)le32(b + 4);
	const uint64_t end = riff_end < size ? riff_end : size;

	bool have_fmt = false;
	uint64_t off = sizeof(b);
	for (int chunks = 0; chunks < WAV_CHUNKS_MAX; chunks++) {
		if (off > end || end - off < 8)
			return EBADMSG;
		err = rd(arg, off, b, 8);
		if (err)
			return err;
		const uint64_t body = off + 8;
		const uint64_t len = le32(b + 4);
		const uint64_t room = end - body;

		if (!memcmp(b, "data", 4)) {
			if (!have_fmt)
				return EBADMSG;
			const uint64_t held = len < room ? len : room;
			wf->data_off = body;
			wf->data_len = held - held % wf->frame;
			return 0;
		}
		if (len > room)
			return EBADMSG;
		if (!memcmp(b, "fmt ", 4)) {
			uint8_t f[WAV_FMT_MIN];
			if (have_fmt || len < sizeof(f))
				return EBADMSG;
			err = rd(arg, body, f, sizeof(f));
			if (!err)
				err = fmt_parse(wf, f);
			if (err)
				return err;
			have_fmt = true;
		}
		/* A chunk of odd size is followed by one byte of padding. */
		off = body + len + (len & 1);
	}
	return EBADMSG;
}

int wavfile_open(struct wavfile **wfp, struct aufile_prm *prm,
		 const char *path)
{
	if (!wfp || !prm)
		return EINVAL;
	struct wavfile *wf = (struct wavfile *)mem_zalloc(sizeof(*wf),
							  wavfile_destructor);
	if (!wf)
		return ENOMEM;
	wf->fd = -1;
	uint64_t size = 0;
	struct wav_format fmt = {};
	int err = safe_open_read(&wf->fd, path, false, &size);
	if (!err)
		err = wav_header_parse(&fmt, file_read_at, wf, size);
	if (err) {
		mem_deref(wf);
		return err;
	}
	wf->pos = fmt.data_off;
	wf->end = fmt.data_off + fmt.data_len;
	wf->frame = fmt.frame;
	prm->srate = fmt.srate;
	prm->channels = fmt.channels;
	prm->fmt = fmt.fmt;
	*wfp = wf;
	return 0;
}

int wavfile_read(struct wavfile *wf, uint8_t *p, size_t *sz)
{
	if (!wf || !p || !sz)
		return EINVAL;
	uint64_t want = wf->end - wf->pos;
	if (want > *sz)
		want = *sz >= wf->frame ? *sz - *sz % wf->frame : *sz;
	const ssize_t n = read_at(wf->fd, wf->pos, p, (size_t)want);
	if (n < 0) {
		*sz = 0;
		return EIO;
	}
	/* A file that shrank since its header was read ends early. */
	if ((size_t)n < want)
		wf->end = wf->pos + (uint64_t)n;
	wf->pos += (uint64_t)n;
	*sz = (size_t)n;
	return 0;
}
