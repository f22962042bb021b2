// The call-end statistics of a call's audio, for the "X-RTP-Stat" header
// of the request that ends the call.
#include "audio.h"
#include "aucodec.h"
#include "stream.h"

namespace {

constexpr uint32_t DEFAULT_CLOCK_RATE = 8000;

uint32_t clock_khz(const struct aucodec *ac)
{
	return (ac ? ac->crate : DEFAULT_CLOCK_RATE) / 1000;
}

} // namespace

int rtpstat_print(struct re_printf *pf, const struct audio *a,
		  uint32_t setup_s, uint32_t duration_s, const struct sa *laddr)
{
	if (!a)
		return 0;

	const struct stream *s = audio_strm(a);
	const struct rtcp_stats *rs = stream_rtcp_stats(s);
	if (!rs || !rs->tx.sent)
		return 1;

	const struct aucodec *enc = audio_codec(a, true);
	const struct aucodec *dec = audio_codec(a, false);
	const struct sdp_media *m = stream_sdpmedia(s);

	/* libre 1.1.0 keeps the SDP address in the session only; the media
	 * line knows its port. */
	struct sa local = *sdp_media_laddr(m);
	if (laddr && sa_isset(laddr, SA_ADDR)) {
		local = *laddr;
		sa_set_port(&local, sa_port(sdp_media_laddr(m)));
	}

	int err = re_hprintf(pf, "EX=Svilo;CS=%d;CD=%d;PR=%u;PS=%u;PL=%d,%d;"
			     "PD=%d,%d;JI=%.1f,%.1f;IP=%J,%J",
			     (int)(setup_s * 1000), (int)duration_s,
			     stream_metric_get_rx_n_packets(s),
			     stream_metric_get_tx_n_packets(s),
			     rs->rx.lost, rs->tx.lost,
			     (int)stream_metric_get_rx_n_err(s),
			     (int)stream_metric_get_tx_n_err(s),
			     rs->rx.jit / 1000.0 * clock_khz(dec),
			     rs->tx.jit / 1000.0 * clock_khz(enc),
			     &local, sdp_media_raddr(m));
	if (enc)
		err |= re_hprintf(pf, ";EN=%s/%d", enc->name, (int)enc->crate);
	if (dec)
		err |= re_hprintf(pf, ";DE=%s/%d", dec->name, (int)dec->crate);
	return err;
}
