// The pieces of librem that the media engine uses, with C linkage. Not
// <rem.h>: that one also declares librem's audio buffer, whose names the
// engine's own buffer must not meet.
#pragma once

#include "compat.h"

extern "C" {
#include <rem_au.h>
#include <rem_auconv.h>
#include <rem_aufile.h>
#include <rem_fir.h>
#include <rem_auresamp.h>
#include <rem_g711.h>
#include <rem_goertzel.h>
}
