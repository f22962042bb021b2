// The built-in modules (codecs, filters, sources, drivers, media methods
// and the message-waiting application), loaded from the module lines of
// the configuration text.
#pragma once

#include "compat.h"

/* The export record of every built-in module, in table order. */
extern const struct mod_export exports_opus;
extern const struct mod_export exports_g711;
extern const struct mod_export exports_auconv;
extern const struct mod_export exports_auresamp;
extern const struct mod_export exports_aufile;
extern const struct mod_export exports_stun;
extern const struct mod_export exports_turn;
extern const struct mod_export exports_ice;
extern const struct mod_export exports_srtp;
extern const struct mod_export exports_dtls_srtp;
extern const struct mod_export exports_mixminus;
extern const struct mod_export exports_ausine;
extern const struct mod_export exports_mwi;
extern const struct mod_export exports_coreaudio;
extern const struct mod_export exports_audiounit;

/* Init and close of a module that has nothing to register yet. */
int module_noop(void);

/* The static module table, ended by a null entry. */
extern const struct mod_export *const mod_table[];

int  module_init(const struct conf *conf);
int  module_load(struct mod **modp, const struct pl *path,
		 const struct pl *name);
int  module_unload(const struct pl *name);
void module_app_unload(void);
