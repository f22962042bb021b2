// The payload types a stream takes in.
#include "rtppt.h"

#include <cstring>

namespace {

// Numbers that pass fit both the table's index and its int8_t entries, whose largest value is 127.
bool in_range(int pt)
{
	return pt >= 0 && pt < RTPPT_COUNT;
}

const struct sdp_format *local_match(const struct list *lfmtl,
				     const struct sdp_format *rfmt)
{
	for (const struct le *le = list_head(lfmtl); le; le = le->next) {
		const struct sdp_format *lfmt =
			(const struct sdp_format *)le->data;
		if (in_range(lfmt->pt) && sdp_format_cmp(lfmt, rfmt))
			return lfmt;
	}
	return nullptr;
}

} // namespace

void rtppt_update(struct rtppt *p, const struct sdp_media *m)
{
	// Sets each byte to 0xff, which an int8_t reads as -1, so without a media line no number is
	// the call's.
	memset(p->local, -1, sizeof(p->local));
	if (!m)
		return;

	const struct list *lfmtl = sdp_media_format_lst(m, true);
	for (const struct le *le = list_head(lfmtl); le; le = le->next) {
		const struct sdp_format *f = (const struct sdp_format *)le->data;
		if (in_range(f->pt))
			p->local[f->pt] = (int8_t)f->pt;
	}

	/* Ours come first: a number both sides use is what we said. */
	const struct list *rfmtl = sdp_media_format_lst(m, false);
	for (const struct le *le = list_head(rfmtl); le; le = le->next) {
		const struct sdp_format *f = (const struct sdp_format *)le->data;
		if (!f->sup || !in_range(f->pt) || p->local[f->pt] >= 0)
			continue;
		const struct sdp_format *lf = local_match(lfmtl, f);
		// If our SDP gives a codec 96 and the peer's gives it 107, local[107] becomes 96 and
		// local[96] stays 96.
		if (lf)
			p->local[f->pt] = (int8_t)lf->pt;
	}
}

int rtppt_local(const struct rtppt *p, uint8_t pt)
{
	// pt can be as high as 255, beyond the table's end.
	return pt < RTPPT_COUNT ? p->local[pt] : -1;
}
