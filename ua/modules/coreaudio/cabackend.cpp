// The sound-system layer in use and the stream descriptions.
#include "cabackend.h"

namespace {

const struct cab_ops *cab_cur = &cab_pulse;

} // namespace

void cab_set(const struct cab_ops *ops)
{
	// A queue that has started keeps the table it opened with, so a change here reaches only later
	// cab_get calls.
	cab_cur = ops ? ops : &cab_pulse;
}

const struct cab_ops *cab_get(void)
{
	return cab_cur;
}

int cab_desc_make(struct cab_desc *desc, double srate, uint8_t ch,
		  enum sample_fmt fmt, uint32_t flags)
{
	const size_t sz = sampfmt_size(fmt);
	if (!desc)
		return EINVAL;
	if (!sz)
		return ENOTSUP;

	desc->srate = srate;
	desc->format_id = CAB_FORMAT_LPCM;
	desc->flags = flags | CAB_FLAG_PACKED;
	// A packet is one frame: 2 channels of 2-byte samples give 4 bytes for both, and 16 bits.
	desc->bytes_per_packet = (uint32_t)(sz * ch);
	desc->frames_per_packet = 1;
	desc->bytes_per_frame = (uint32_t)(sz * ch);
	desc->channels = ch;
	desc->bits = (uint32_t)(8 * sz);
	return 0;
}
