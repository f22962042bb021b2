// The media-NAT registry. The modules "stun", "turn" and "ice" register
// their records so that look-ups by name behave; no line selects one, so
// calls never run a media-NAT step.
#pragma once

#include "compat.h"

struct mnat {
	struct le le;
	const char *id;
	const char *ftag;         /* feature tag for the Contact, or NULL */
	bool wait_connected;      /* sending waits for the connected pair */
};

void mnat_register(struct list *mnatl, struct mnat *mnat);
void mnat_unregister(struct mnat *mnat);
/* The first module of that id, compared without regard to case. */
const struct mnat *mnat_find(const struct list *mnatl, const char *id);
