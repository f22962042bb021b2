// Where a message's picture may load from by itself: the user's own file,
// or the service over https, at one of its own addresses. Any other
// picture loads on the user's click only: showing it would tell a
// stranger's server who looks. Any thread.
#pragma once

#include <QStringList>
#include <QUrl>

namespace picturehosts {

/* Whether the picture at link may load by itself: a local file, or an
 * https link to the port of one of serviceUrls whose host is that
 * service's host or in its domain (a host given by name with at least
 * three labels stands for the domain after its first label: prov.sulvan.com
 * for sulvan.com). */
bool loadsByItself(const QUrl &link, const QStringList &serviceUrls);

} // namespace picturehosts
