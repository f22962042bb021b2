// Listeners put ahead of all others. libre's SIP stack offers each
// incoming message to its listeners in registration order and has no way
// to insert one at the head, so the agent group registers one dispatcher
// per message kind before anything else; listeners put "first" are
// entries of the dispatcher, newest first.
#pragma once

#include "compat.h"

struct sip_lsnr_first;

/* Registers the dispatchers: call right after creating the SIP stack. */
int  siplisten_init(struct sip *sip);
/* Releases the dispatchers and every listener put first (their owners'
 * pointers are cleared). */
void siplisten_close(void);

/* Like sip_listen, but ahead of every listener registered so far or
 * later, including earlier ones put first. Release with mem_deref. */
int sip_listen_first(struct sip_lsnr_first **lsnrp, struct sip *sip,
		     bool req, sip_msg_h *msgh, void *arg);
