// The recorder's tap hooks: on the audio threads each packet or frame
// becomes one queued job (two for a frame: its description and its
// samples); all further work is the writer's.
#include "callrec.h"
#include "le_bytes.h"

#include "audio.h"
#include "callrec_state.h"

#include <cmath>
#include <cstring>

namespace {

// Each hook looks up the recording in its tap state, allocates a job that holds a reference to it,
// packs fixed fields in front of the payload and pushes the job to the queue. Data is copied
// before the hook returns, so the audio side can reuse its buffers. Without a recording, or when a
// job can't be allocated, that item is skipped and the call goes on. A hook must not touch a job
// after pushing it.
struct recording *rec_of(void *state)
{
	return state ? ((struct callrec_tap_state *)state)->rec : nullptr;
}

// Twelve bytes come before the payload: type, marker, sequence number, timestamp and SSRC. A
// payload of 160 bytes thus makes a job of 172.
void rtp_recv(void *state, const struct rtp_header *hdr,
	      const uint8_t *payload, size_t len)
{
	struct recording *rec = rec_of(state);
	struct callrec_job *job = rec && hdr ? callrec_job_new(
		rec, CALLREC_RTP_RECV, 0, 12 + len) : nullptr;
	if (!job)
		return;
	job->data[0] = hdr->pt;
	job->data[1] = hdr->m ? 1 : 0;
	le_put16(job->data + 2, hdr->seq);
	le_put32(job->data + 4, hdr->ts);
	le_put32(job->data + 8, hdr->ssrc);
	if (len)
		memcpy(job->data + 12, payload, len);
	callrec_queue_push(job);
}

void rtp_send(void *state, uint8_t pt, uint32_t ts, bool marker,
	      const uint8_t *payload, size_t len)
{
	struct recording *rec = rec_of(state);
	struct callrec_job *job = rec ? callrec_job_new(
		rec, CALLREC_RTP_SEND, 0, 8 + len) : nullptr;
	if (!job)
		return;
	job->data[0] = pt;
	job->data[1] = marker ? 1 : 0;
	// The hook is given no sequence number; the zero keeps the timestamp at offset 4, as in a
	// received packet.
	le_put16(job->data + 2, 0);
	le_put32(job->data + 4, ts);
	if (len)
		memcpy(job->data + 8, payload, len);
	callrec_queue_push(job);
}

int print_blocks(struct re_printf *pf, const struct rtcp_rr *rrv,
		 unsigned count)
{
	// Without report blocks the "reports" key is left out altogether, rather than given as an
	// empty list.
	if (!rrv || !count)
		return 0;
	int err = re_hprintf(pf, ",\"reports\":[");
	for (unsigned i = 0; i < count; i++)
		err |= re_hprintf(pf, "%s{\"ssrc\":%u,\"fraction\":%u,"
				  "\"lost\":%d,\"last_seq\":%u,\"jitter\":%u,"
				  "\"lsr\":%u,\"dlsr\":%u}", i ? "," : "",
				  rrv[i].ssrc, rrv[i].fraction, rrv[i].lost,
				  rrv[i].last_seq, rrv[i].jitter, rrv[i].lsr,
				  rrv[i].dlsr);
	return err | re_hprintf(pf, "]");
}

// Print handler for "%H". Sender and receiver reports are written with their fields; other RTCP
// types leave just their "pt".
int print_rtcp(struct re_printf *pf, const struct rtcp_msg *msg)
{
	const unsigned pt = msg->hdr.pt;
	int err = re_hprintf(pf, "{\"pt\":%u", pt);
	if (pt == RTCP_SR) {
		err |= re_hprintf(pf, ",\"ssrc\":%u,\"ntp_sec\":%u,"
				  "\"ntp_frac\":%u,\"rtp_ts\":%u,\"packets\":%u,"
				  "\"octets\":%u", msg->r.sr.ssrc,
				  msg->r.sr.ntp_sec, msg->r.sr.ntp_frac,
				  msg->r.sr.rtp_ts, msg->r.sr.psent,
				  msg->r.sr.osent);
		err |= print_blocks(pf, msg->r.sr.rrv, msg->hdr.count);
	}
	else if (pt == RTCP_RR) {
		err |= re_hprintf(pf, ",\"ssrc\":%u", msg->r.rr.ssrc);
		err |= print_blocks(pf, msg->r.rr.rrv, msg->hdr.count);
	}
	return err | re_hprintf(pf, "}");
}

void rtcp_recv(void *state, const struct rtcp_msg *msg)
{
	struct recording *rec = rec_of(state);
	char *json = nullptr;
	if (!rec || !msg || re_sdprintf(&json, "%H", print_rtcp, msg) < 0)
		return;
	callrec_queue_bytes(rec, CALLREC_RTCP_RECV, json, strlen(json));
	// The text can go now, as the job has its own copy.
	mem_deref(json);
}

int16_t from_float(float f)
{
	const float v = f * 32768.0f;
	// Written as a negated comparison so that NaN, which fails every comparison, ends here too and
	// never reaches the cast, where it would be undefined. For the rest, 0.5 gives 16384, and 1.0
	// gives 32768, which is cut to 32767.
	if (!(v > -32768.0f))
		return -32768;
	if (v >= 32767.0f)
		return 32767;
	return (int16_t)v;
}

// The description and the samples are separate jobs: a frame in another sample format leaves only
// the first, and failing to allocate one does not stop the other.
void frame(void *state, const struct auframe *af, uint8_t stream)
{
	struct recording *rec = rec_of(state);
	if (!rec || !af || !af->sampc)
		return;
	struct callrec_job *info = callrec_job_new(rec, CALLREC_FRAME, stream,
						   16);
	if (info) {
		le_put32(info->data, af->srate);
		info->data[4] = af->ch;
		info->data[5] = (uint8_t)af->fmt;
		le_put16(info->data + 6, 0);
		le_put32(info->data + 8, (uint32_t)af->sampc);
		// A level that is not finite, or not above -128, is stored as -96.
		const float level = std::isfinite(af->level) &&
				    af->level > -128.0 ? (float)af->level
						       : -96.0f;
		memcpy(info->data + 12, &level, 4);
		callrec_queue_push(info);
	}
	if (af->fmt != SAMPFMT_S16LE && af->fmt != SAMPFMT_FLOAT)
		return;
	struct callrec_job *audio = callrec_job_new(
		rec, CALLREC_AUDIO, stream, af->sampc * sizeof(int16_t));
	if (!audio)
		return;
	// The writer picks the encoder and the frame size from these two.
	audio->srate = af->srate;
	audio->ch = af->ch;
	int16_t *out = (int16_t *)audio->data;
	if (af->fmt == SAMPFMT_S16LE) {
		memcpy(out, af->sampv, af->sampc * sizeof(int16_t));
	}
	else {
		const float *in = (const float *)af->sampv;
		for (size_t i = 0; i < af->sampc; i++)
			out[i] = from_float(in[i]);
	}
	callrec_queue_push(audio);
}

void play_frame(void *state, const struct auframe *af)
{
	frame(state, af, 0);
}

void capture_frame(void *state, const struct auframe *af, bool processed)
{
	// Stream 0 is playback, 1 the raw capture and 2 the processed one, each with its own encoder
	// in the writer.
	frame(state, af, processed ? 2 : 1);
}

// The entries are positional and must stay in the order of audio_tap's members.
const struct audio_tap table = {
	callrec_tap_alloc, rtp_recv, rtp_send, rtcp_recv, play_frame,
	capture_frame, nullptr,
};

} // namespace

const struct audio_tap *callrec_tap(void)
{
	return &table;
}

void callrec_queue_bytes(struct recording *rec, uint8_t kind,
			 const void *data, size_t len)
{
	struct callrec_job *job = callrec_job_new(rec, kind, 0, len);
	if (!job)
		return;
	memcpy(job->data, data, len);
	callrec_queue_push(job);
}
