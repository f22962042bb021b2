// A call whose far end's media the test sends: a sipp callee answers with
// the port of a paced RTP sender of the test's own (paced_rtp_peer.h);
// and what the core played of it, block by block.
#pragma once

#include "call_fixture.h"
#include "paced_rtp_peer.h"

#include <algorithm>

/* More of the "audio" start option: the fixed jitter buffer, NetEq. */
inline constexpr const char *JBUF_FIXED = "";
inline constexpr const char *JBUF_NETEQ =
	R"(,"jitter_buffer":{"type":"neteq"})";

class RtpSourceIntegration : public CallFixture {
protected:
	/* A call to a sipp callee whose media the test sends (from far);
	 * more: more sipp arguments. */
	std::string call_media(const std::vector<std::string> &more = {})
	{
		if (!far->ok())
			return "";
		const std::string sc = scenario_with_media_port(
			scenarios, "call_uas.xml", far->port());
		if (sc.empty())
			return "";
		return talk_to(*callee(sc, 0, 0, more));
	}

	/* Waits until the peer sent n packets of its own more than now. */
	bool sent_more(size_t n, ms timeout = ms(30000))
	{
		const size_t target = far->sent_total() + n;
		return eventually_within(timeout, [&] {
			return far->sent_total() >= target;
		});
	}

	/* Waits until the other stream sent n packets more than now. */
	bool other_sent_more(size_t n, ms timeout = ms(30000))
	{
		const size_t target = far->other_sent() + n;
		return eventually_within(timeout, [&] {
			return far->other_sent() >= target;
		});
	}

	template <typename Cond>
	static bool eventually_within(ms timeout, Cond cond)
	{
		const auto end = std::chrono::steady_clock::now() + timeout;
		while (std::chrono::steady_clock::now() < end) {
			if (cond())
				return true;
			std::this_thread::sleep_for(ms(20));
		}
		return cond();
	}

	TempDir scenarios;
	PacedRtpPeer media;
	PacedRtpPeer *far = &media;
};

/* What a speaker file played, in 20 ms blocks: where the paced peer's
 * tone is and where the other stream's is, each as loud as a quarter of
 * the peer's loudest block or louder, and louder than what silence and
 * concealment leave of a tone. */
class PlayedTones {
public:
	static constexpr unsigned BLOCK_MS = 20;
	/* The peer's tone plays at about 11900. */
	static constexpr double TONE_FLOOR = 500;

	PlayedTones(const std::vector<int16_t> &pcm, uint32_t srate)
	{
		const double peer_hz = PacedRtpPeer::TONE_HZ;
		const double other_hz = PacedRtpPeer::OTHER_TONE_HZ;
		const size_t block = srate * BLOCK_MS / 1000;
		std::vector<double> peer, other;
		for (size_t i = 0; block && i + block <= pcm.size();
		     i += block) {
			peer.push_back(tone_amplitude(pcm.data() + i, block,
						      peer_hz, srate));
			other.push_back(tone_amplitude(pcm.data() + i, block,
						       other_hz, srate));
		}
		const double loud = peer.empty() ? TONE_FLOOR
			: std::max(TONE_FLOOR, *std::max_element(
				peer.begin(), peer.end()) / 4);
		for (size_t i = 0; i < peer.size(); i++) {
			peer_.push_back(peer[i] >= loud);
			other_.push_back(other[i] >= loud);
		}
	}

	size_t blocks() const { return peer_.size(); }

	/* The first block with the peer's tone, and with the other's;
	 * blocks() when none. */
	size_t first_peer() const { return first_of(peer_); }
	size_t first_other() const { return first_of(other_); }

	/* The longest run, in ms, of blocks without the peer's tone, from
	 * its first block to tail_ms before the end. */
	unsigned longest_silence_ms(unsigned tail_ms) const
	{
		const size_t tail = tail_ms / BLOCK_MS;
		const size_t end = blocks() > tail ? blocks() - tail : 0;
		unsigned longest = 0, run = 0;
		for (size_t i = first_peer(); i < end; i++) {
			run = peer_[i] ? 0 : run + BLOCK_MS;
			longest = std::max(longest, run);
		}
		return longest;
	}

	/* Blocks with the other's tone, from block `from` on. */
	size_t other_from(size_t from) const
	{
		return from < blocks()
			? (size_t)std::count(other_.begin() + (long)from,
					     other_.end(), true)
			: 0;
	}

private:
	static size_t first_of(const std::vector<bool> &v)
	{
		return (size_t)(std::find(v.begin(), v.end(), true) -
				v.begin());
	}

	std::vector<bool> peer_, other_;
};
