// The places look-up's parts as its files share them. Core thread only.
#pragma once

#include "compat.h"

enum {
	PLACES_DIGITS_MAX = 31,
};

/* The number of text in international form, digits only: 0, or ENOENT
 * when text is no telephone number that can have a place. */
int places_normalise(char out[PLACES_DIGITS_MAX + 1], const char *text);

/* The text of a value by the core's language: a text as it is, an object's
 * "fr" or "en" member; null for anything else. */
const char *places_text(const struct odict_entry *e);

/* Why a document of the service can't be used, or null when it can. */
const char *places_index_fault(const struct odict *index);
const char *places_bucket_fault(const struct odict *bucket);
