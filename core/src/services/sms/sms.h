// The SMS client as the rest of the core sees it (its start, stop and
// orderly shutdown are in corefeatures.h).
#pragma once

/* The user signed in (true) or out (false); called by the sign-in
 * client on every change. */
void sms_iam_changed(bool signed_in);
