// The layered settings: defaults, platform, provisioned and user layers
// resolved into one map of effective values. Core thread only.
#pragma once

#include "compat.h"

/* Called after a user change while a provisioned layer exists, so that
 * the provisioning client pushes settings_pending() to the service. */
typedef void (settings_push_h)(void);

int  settings_init(void);
void settings_close(void);

/* The effective value of key, or none. Valid until the next change. */
const struct odict_entry *settings_value(const char *key);
/* The effective text or integer of key; dflt when it has no value of
 * that type. */
const char *settings_str(const char *key, const char *dflt);
int64_t settings_int(const char *key, int64_t dflt);

/* A module that follows the settings registers a watch from its _init
 * and unregisters it at its _close; the record is the module's, like its
 * command table's registration. changed is called after every
 * announcement, in the order of registration. */
struct settings_watch {
	struct le le;
	void (*changed)(void);
};

/* w must not be registered already. */
void settings_watch_register(struct settings_watch *w);
/* Harmless for a watch that is not registered. */
void settings_watch_unregister(struct settings_watch *w);

/* Announces the resolved map ("settings.changed"), then calls every
 * watch. */
void settings_emit(void);

/* A user change of key to a string, as "settings.set" makes it: its code,
 * and its error word in *error (left alone on success). */
int  settings_set_str(const char *key, const char *text, const char **error);

/* Replaces the provisioned layer (null clears it); announces nothing.
 * revision is the configuration's (null when unknown), answered the value
 * of settings_answered() when the configuration was asked for (0 for one
 * read from disk). A user value that the service accepted stays in force
 * while the configuration may be older than that acceptance: asked for
 * before the answer that accepted it, and of another revision than the
 * one that answer named. */
int  settings_set_provisioned(const struct odict *obj, const char *revision,
			      uint64_t answered);
void settings_set_push_handler(settings_push_h *h);

/* How many answers of the service to pushes have been applied; a
 * configuration asked for afterwards holds what they accepted. */
uint64_t settings_answered(void);

/* The user changes the service has not accepted yet: an array of
 * {"key", "value" or "reset": true, "changed_at"}, or none. */
int  settings_pending(struct odict **out);

/* The service's answer: accepted is an array of keys, rejected an array of
 * {"key", "code", "effective"}, revision the configuration's revision the
 * answer named (null when none). */
void settings_patch_result(const struct odict *accepted,
			   const struct odict *rejected, const char *revision);
