// The built-in modules (codecs, filters, sources, drivers, media methods
// and the message-waiting application), loaded from the module lines of
// the configuration text.
#pragma once

#include "compat.h"

/* The static module table, ended by a null entry. */
extern const struct mod_export *const mod_table[];

int  module_init(const struct conf *conf);
void module_app_unload(void);
