// Tone and file playback outside the audio path of a call.
#pragma once

#include "compat.h"

struct player;

int play_init(struct player **playerp);
