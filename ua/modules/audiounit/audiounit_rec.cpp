// The "audiounit" source: records the default input device at its own
// rate into the conversion buffer and, whenever that holds enough for one
// block at the rate asked for, hands a converted block of the device's
// length to the read handler.
#include "audiounit.h"
#include "../coreaudio/cahandler.h"
#include "log.h"

#include <cstring>
#include <vector>

namespace {

// Captured audio reaches input_h at the device's rate, is queued in buf, and is drawn back out
// through conv by way of pull_h in blocks for the read handler. The open call makes the buffer,
// the ratio and the converter before it opens the stream, because input_h uses all three. On
// failure it drops its reference, and the destructor undoes whatever part of the set-up was
// reached.
struct au_rec {
	struct cab_stream *stream;
	struct audiounit_conv *conv;
	struct ausrc_prm prm;
	size_t sampsz;
	double ratio;                 /* requested rate / device rate */
	struct audiounit_conv_buf *buf;
	std::vector<uint8_t> out;     /* one converted block */
	struct ca_handler rh;
};

void rec_destructor(void *arg)
{
	struct au_rec *st = (struct au_rec *)arg;
	// The handler is cleared first, so that input_h finds none and returns early. The stream is
	// closed before conv and buf are released, because input_h works on both.
	ca_handler_clear(&st->rh);
	if (st->stream)
		cab_get()->close(st->stream);
	mem_deref(st->conv);
	mem_deref(st->buf);
	mem_destruct(st);
}

int pull_h(void **src, uint32_t n, void *arg)
{
	return init_data_read((struct audiounit_conv_buf *)arg, src, n);
}

void input_h(void *data, size_t bytes, uint64_t sample_time, void *arg)
{
	struct au_rec *st = (struct au_rec *)arg;
	void *harg;
	ausrc_read_h *rh = ca_handler_get(&st->rh, &harg);
	if (!rh)
		return;

	const size_t frame_bytes = st->sampsz * st->prm.ch;
	const uint32_t n = (uint32_t)(bytes / frame_bytes);
	void *dst = nullptr;
	int err = init_data_write(st->buf, &dst, n);
	if (err) {
		_debug("audiounit: record: AudioUnitRender input error (%d)\n",
		       err);
		return;
	}
	memcpy(dst, data, (size_t)n * frame_bytes);

	st->out.resize((size_t)n * frame_bytes);
	// A block of n output frames takes about n / ratio device frames. From 48000 to 16000 Hz with
	// n = 480 that is about 1440, so roughly every third call delivers a block; from 8000 to 16000
	// Hz one call can deliver two.
	while (audiounit_conv_need(st->conv, n) <=
	       audiounit_get_nb_frames(st->buf)) {
		err = audiounit_conv_render(st->conv, st->out.data(), n, pull_h,
					    st->buf);
		if (err) {
			_warning("audiounit: record: AudioUnitRender convert"
				 " error (%d)\n", err);
			return;
		}
		struct auframe af;
		auframe_init(&af, st->prm.fmt, st->out.data(),
			     (size_t)n * st->prm.ch, st->prm.srate, st->prm.ch);
		// Turns device frames into microseconds: from 48000 to 16000 Hz, a sample_time of 48000
		// times 1/3 is 16000 requested frames, or 1000000 µs.
		af.timestamp = (uint64_t)((double)sample_time * st->ratio *
					  1000000.0 / st->prm.srate);
		rh(&af, harg);
	}
}

} // namespace

int audiounit_recorder_alloc(void **stp, const struct ausrc *as,
			     struct ausrc_prm *prm, const char *device,
			     ausrc_read_h *rh, ausrc_error_h *errh, void *arg)
{
	if (!stp || !as || !prm)
		return EINVAL;
	const size_t sampsz = sampfmt_size(prm->fmt);
	struct cab_desc desc;
	const uint32_t flags = audiounit_aufmt_to_formatflags(prm->fmt);
	if (cab_desc_make(&desc, prm->srate, prm->ch, prm->fmt, flags))
		return ENOTSUP;

	struct au_rec *st = mem_new<struct au_rec>(rec_destructor);
	if (!st)
		return ENOMEM;
	st->prm = *prm;
	st->sampsz = sampsz;
	ca_handler_set(&st->rh, rh, arg);

	const struct cab_ops *ops = cab_get();
	double hw = 0;
	int err = audiounit_conv_buf_alloc(&st->buf, sampsz * prm->ch);
	if (err)
		goto out;

	err = ops->default_rate(CAB_INPUT, &hw);
	if (err) {
		audiounit_log_status("record", err);
		err = ENODEV;
		goto out;
	}
	_debug("audiounit: record hardware sample rate is now at %f Hz\n", hw);
	st->ratio = prm->srate / hw;

	err = audiounit_conv_alloc(&st->conv, hw, prm->srate, prm->ch, prm->fmt);
	if (err) {
		_warning("audiounit: record: AudioConverter failed (%d)\n", err);
		err = err == ENOMEM ? ENOMEM : ENODEV;
		goto out;
	}
	_info("audiounit: record: enable resampler %.1f -> %u Hz\n", hw,
	      prm->srate);

	// The stream is opened at the device's own rate, so that the rate change is left to conv.
	err = cab_desc_make(&desc, hw, prm->ch, prm->fmt, flags);
	err = err ? err : ops->open(&st->stream, CAB_INPUT, nullptr, &desc, 0,
				    input_h, st);
	if (err) {
		audiounit_log_status("record", err);
		err = ENODEV;
	}

 out:
	if (err)
		mem_deref(st);
	else
		*stp = st;
	return err;
}
