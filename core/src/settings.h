// The layered settings: defaults, platform, provisioned and user layers
// resolved into one map of effective values.
#pragma once

#include "compat.h"

typedef void (settings_push_h)(void);

int  settings_init(void);
void settings_close(void);
const struct odict_entry *settings_value(const char *key);
void settings_emit(void);
int  settings_set_str(const char *key, const char *text);
int  settings_set_provisioned(const struct odict *obj);
void settings_set_push_handler(settings_push_h *h);
int  settings_pending(struct odict **out);
void settings_patch_result(const struct odict *accepted,
			   const struct odict *rejected);
