// A call recording on the writer's side: the file opened at the first
// job, records gathered into chunks of about 32 KiB that are encrypted
// and written, the audio of each stream encoded as 20 ms Opus packets.
#include "callrec.h"
#include "le_bytes.h"

#include "log.h"

#include <opus.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Jobs made here carry captured data and a counted reference to a recording; callrec_rec_handle
// turns each into records in a memory buffer, which leave it as sealed chunks on disk. PCM first
// collects per stream until a whole Opus frame is there, while other kinds are buffered as they
// come. The two atomic counters may be touched from several threads; the file, cipher, buffer and
// encoders have no lock. Whoever drops the last reference closes the file, so a job still queued
// keeps its recording open.
enum {
	FRAME_MAX = 1920,          /* samples of 20 ms, all channels */
	OPUS_PACKET_MAX = 1500,
	FLUSH_EVERY_US = 1000000,
	AUDIO_SUBHEADER = 8,
};

struct stream_enc {
	OpusEncoder *enc = nullptr;
	uint32_t srate = 0;
	uint8_t ch = 0;
	// Set when no encoder could be made for srate and ch. It holds until the format changes, so
	// the warning comes once and not with every job.
	bool broken = false;
	int16_t acc[FRAME_MAX];
	size_t accn = 0;
	uint64_t acc_time = 0;
};

} // namespace

struct recording {
	std::atomic<int> refs{1};
	std::atomic<uint32_t> dropped{0};
	std::string path;
	uint8_t key[CALLREC_KEY_LEN];
	uint8_t key_id[CALLREC_KEY_ID_LEN];

	/* Writer only (or the thread of the last reference). */
	FILE *f = nullptr;
	struct callrec_cipher *cipher = nullptr;
	uint8_t header[CALLREC_HEADER_LEN];
	// Number given to the seal for each chunk; it advances even when sealing fails, so no two
	// chunks share a value.
	uint64_t counter = 0;
	std::vector<uint8_t> buf;
	uint64_t last_flush = 0;
	stream_enc streams[CALLREC_STREAMS];
	bool content = false;
	// Never cleared: from then on append and flush discard their data and the file is not opened
	// again.
	bool failed = false;
};

namespace {

void flush(struct recording *rec)
{
	rec->last_flush = mono_us();
	if (!rec->f || rec->failed || rec->buf.empty()) {
		rec->buf.clear();
		return;
	}
	const size_t n = rec->buf.size();
	uint8_t *ct = (uint8_t *)malloc(n);
	uint8_t tag[CALLREC_TAG_LEN], len[4];
	if (!ct || callrec_cipher_seal(rec->cipher, rec->counter++,
				       rec->header, rec->buf.data(), n, ct,
				       tag)) {
		rec->failed = true;
	}
	else {
		// The length counts the ciphertext and the tag, but not its own four bytes.
		le_put32(len, (uint32_t)(n + CALLREC_TAG_LEN));
		if (fwrite(len, 1, 4, rec->f) != 4 ||
		    fwrite(ct, 1, n, rec->f) != n ||
		    fwrite(tag, 1, CALLREC_TAG_LEN, rec->f) != CALLREC_TAG_LEN ||
		    fflush(rec->f)) {
			_warning("callrec: write failed, recording stopped\n");
			rec->failed = true;
		}
	}
	free(ct);
	rec->buf.clear();
}

// Buffers one record: kind, stream, two zero bytes, the payload length at offset 4, the time at
// offset 8, then a and b joined as one payload. Reaching CALLREC_CHUNK flushes at once, so a
// record is never split between chunks.
void append(struct recording *rec, uint8_t kind, uint8_t stream,
	    uint64_t time_us, const uint8_t *a, size_t alen,
	    const uint8_t *b = nullptr, size_t blen = 0)
{
	if (rec->failed)
		return;
	uint8_t hdr[CALLREC_RECORD_HEADER] = {kind, stream};
	le_put32(hdr + 4, (uint32_t)(alen + blen));
	le_put64(hdr + 8, time_us);
	try {
		rec->buf.insert(rec->buf.end(), hdr, hdr + sizeof(hdr));
		rec->buf.insert(rec->buf.end(), a, a + alen);
		if (blen)
			rec->buf.insert(rec->buf.end(), b, b + blen);
	}
	catch (const std::bad_alloc &) {
		// The buffer may now end in a header without its payload; failed makes flush throw it away
		// instead of writing it.
		rec->failed = true;
		return;
	}
	if (kind == CALLREC_AUDIO || kind == CALLREC_RTP_RECV ||
	    kind == CALLREC_RTP_SEND)
		rec->content = true;
	if (rec->buf.size() >= CALLREC_CHUNK)
		flush(rec);
}

void open_file(struct recording *rec)
{
	int err = callrec_cipher_new(&rec->cipher, rec->key, rec->key_id,
				     rec->header);
	if (!err) {
		rec->f = fopen(rec->path.c_str(), "wb");
		if (!rec->f || fwrite(rec->header, 1, CALLREC_HEADER_LEN,
				      rec->f) != CALLREC_HEADER_LEN)
			err = EIO;
	}
	if (err) {
		_warning("callrec: cannot start %s\n", rec->path.c_str());
		rec->failed = true;
	}
	// The sweep runs once per recording, even if the start failed; passing the path keeps it from
	// deleting the file just opened.
	callrec_sweep(callrec_folder(), callrec_hours(), callrec_max_bytes(),
		      rec->path.c_str());
}

void stream_reset(stream_enc *s, uint32_t srate, uint8_t ch)
{
	if (s->enc)
		opus_encoder_destroy(s->enc);
	s->enc = nullptr;
	s->accn = 0;
	s->srate = srate;
	s->ch = ch;
	s->broken = false;
}

void stream_setup(stream_enc *s, unsigned index, uint32_t srate, uint8_t ch)
{
	stream_reset(s, srate, ch);
	// Samples of 20 ms over all channels: 48000 Hz stereo gives 960 * 2 = 1920, which just fills
	// acc. The bound must hold, as handle_audio fills acc up to this count.
	const size_t e = (size_t)(srate / 50) * ch;
	int oerr = OPUS_BAD_ARG;
	if ((ch == 1 || ch == 2) && e && e <= FRAME_MAX)
		s->enc = opus_encoder_create((opus_int32)srate, ch,
					     OPUS_APPLICATION_AUDIO, &oerr);
	if (!s->enc || oerr != OPUS_OK) {
		if (s->enc)
			opus_encoder_destroy(s->enc);
		s->enc = nullptr;
		s->broken = true;
		_warning("callrec: no Opus for %u Hz %u ch\n", srate, ch);
		return;
	}
	const opus_int32 rate = (index == 0 ? 64000 : 32000) * ch;
	(void)opus_encoder_ctl(s->enc, OPUS_SET_BITRATE(rate));
	(void)opus_encoder_ctl(s->enc, OPUS_SET_COMPLEXITY(5));
	(void)opus_encoder_ctl(s->enc, OPUS_SET_VBR(1));
}

void encode_frame(struct recording *rec, stream_enc *s, unsigned index)
{
	uint8_t sub[AUDIO_SUBHEADER] = {};
	uint8_t pkt[OPUS_PACKET_MAX];
	le_put32(sub, s->srate);
	sub[4] = s->ch;
	// Opus takes the count per channel, so 1920 stereo samples are passed as 960.
	const int n = opus_encode(s->enc, s->acc, (int)(s->accn / s->ch), pkt,
				  sizeof(pkt));
	s->accn = 0;
	if (n > 0)
		append(rec, CALLREC_AUDIO, (uint8_t)index, s->acc_time, sub,
		       sizeof(sub), pkt, (size_t)n);
}

void handle_audio(struct recording *rec, const struct callrec_job *job)
{
	if (job->stream >= CALLREC_STREAMS)
		return;
	stream_enc *s = &rec->streams[job->stream];
	if (job->srate != s->srate || job->ch != s->ch)
		stream_setup(s, job->stream, job->srate, job->ch);
	if (s->broken || !s->enc || !job->srate)
		return;

	const size_t e = (size_t)(s->srate / 50) * s->ch;
	const int16_t *v = (const int16_t *)job->data;
	const size_t n = job->len / sizeof(int16_t);
	for (size_t i = 0; i < n; i++) {
		// A frame is dated by its first sample. With 480 mono samples at 16000 Hz and an empty
		// acc, the second frame starts at i = 320, 20000 us after the job's time; the last 160
		// samples wait for the next job.
		if (!s->accn)
			s->acc_time = job->time_us + (uint64_t)(i / s->ch) *
				      1000000ull / s->srate;
		s->acc[s->accn++] = v[i];
		if (s->accn == e)
			encode_frame(rec, s, job->stream);
	}
}

void close_recording(struct recording *rec)
{
	if (rec->f) {
		// Must come before the flush, which writes it with whatever is still buffered.
		append(rec, CALLREC_END, 0, mono_us(), nullptr, 0);
		flush(rec);
		fclose(rec->f);
		// Without audio or RTP the file holds nothing worth keeping, whatever other records it
		// has.
		if (!rec->content)
			(void)remove(rec->path.c_str());
	}
	for (stream_enc &s : rec->streams)
		stream_reset(&s, 0, 0);
	callrec_cipher_free(rec->cipher);
	delete rec;
}

} // namespace

struct recording *callrec_rec_new(const char *path,
				  const uint8_t key[CALLREC_KEY_LEN],
				  const uint8_t key_id[CALLREC_KEY_ID_LEN])
{
	auto *rec = new (std::nothrow) recording;
	if (!rec)
		return nullptr;
	try {
		rec->path = path;
		// Room beyond the chunk threshold, so that small records don't reallocate the buffer.
		rec->buf.reserve(34816);
	}
	catch (const std::bad_alloc &) {
		delete rec;
		return nullptr;
	}
	memcpy(rec->key, key, CALLREC_KEY_LEN);
	memcpy(rec->key_id, key_id, CALLREC_KEY_ID_LEN);
	rec->last_flush = mono_us();
	return rec;
}

void callrec_rec_ref(struct recording *rec)
{
	rec->refs.fetch_add(1, std::memory_order_relaxed);
}

// The release and acquire order lets the closing thread see all that other threads wrote before
// they dropped their references.
void callrec_rec_unref(struct recording *rec)
{
	if (rec && rec->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
		close_recording(rec);
}

const char *callrec_rec_path(const struct recording *rec)
{
	return rec->path.c_str();
}

void callrec_rec_dropped(struct recording *rec)
{
	rec->dropped.fetch_add(1, std::memory_order_relaxed);
}

// Header and data share one allocation, so a single free releases both. The data is left
// uninitialised: the caller fills all len bytes before queueing, and sets srate and ch for audio.
struct callrec_job *callrec_job_new(struct recording *rec, uint8_t kind,
				    uint8_t stream, size_t len)
{
	auto *job = (struct callrec_job *)malloc(sizeof(callrec_job) + len);
	if (!job)
		return nullptr;
	memset(job, 0, sizeof(*job));
	job->data = (uint8_t *)(job + 1);
	job->rec = rec;
	job->kind = kind;
	job->stream = stream;
	job->len = len;
	job->time_us = mono_us();
	callrec_rec_ref(rec);
	return job;
}

void callrec_job_free(struct callrec_job *job)
{
	if (!job)
		return;
	// May be the last reference, in which case the final write and the closing of the file happen
	// here.
	callrec_rec_unref(job->rec);
	free(job);
}

void callrec_rec_handle(struct recording *rec, const struct callrec_job *job)
{
	if (!rec->f && !rec->failed)
		open_file(rec);

	// Taking and zeroing the count in one step loses no drop that is counted meanwhile. It is
	// recorded ahead of the job, to mark where the gap lies.
	const uint32_t dropped = rec->dropped.exchange(0);
	if (dropped) {
		uint8_t n[4];
		le_put32(n, dropped);
		append(rec, CALLREC_DROPPED, 0, job->time_us, n, sizeof(n));
	}

	if (job->kind == CALLREC_AUDIO)
		handle_audio(rec, job);
	else
		append(rec, job->kind, job->stream, job->time_us, job->data,
		       job->len);

	if (mono_us() - rec->last_flush > FLUSH_EVERY_US)
		flush(rec);
}
