// Which addresses the updater may fetch: https (or http when allowed) on
// an allowed host or any of its sub-domains.
#pragma once

#include <QStringList>
#include <QUrl>

namespace release {

/* True for a valid address whose scheme is "https" (or "http" with
 * allowUnencrypted) and whose host, decoded and lowered, equals an entry
 * of hosts or ends with "." and an entry. Entries are compared as
 * written (lower case); an empty list allows nothing. */
bool urlAllowed(const QUrl &url, const QStringList &hosts, bool allowUnencrypted);

/* A redirect from one allowed address to another: allowed, and never
 * from https to http. */
bool redirectAllowed(const QUrl &from, const QUrl &to, const QStringList &hosts,
		     bool allowUnencrypted);

} // namespace release
