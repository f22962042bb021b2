// SDP sessions as text, for tests that join media over loopback by offer
// and answer: what a session sends, and what it takes in.
#pragma once

#include "compat.h"

#include <string>

/* The session's offer or answer into *text (empty on failure). */
inline int sdp_text_encode(std::string *text, struct sdp_session *sess,
			   bool offer)
{
	struct mbuf *mb = nullptr;
	const int err = sdp_encode(&mb, sess, offer);
	*text = err ? std::string()
		    : std::string((const char *)mb->buf, mb->end);
	mem_deref(mb);
	return err;
}

/* The session takes the peer's offer or answer. */
inline int sdp_text_decode(struct sdp_session *sess, const std::string &text,
			   bool offer)
{
	struct mbuf *mb = mbuf_alloc(text.size());
	(void)mbuf_write_str(mb, text.c_str());
	mb->pos = 0;
	const int err = sdp_decode(sess, mb, offer);
	mem_deref(mb);
	return err;
}
