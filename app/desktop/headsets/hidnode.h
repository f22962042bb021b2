// A headset's device node: a hidraw character device, or a Unix-domain
// socket of sequenced packets that plays one. Each read gives one input
// report, each write sends one output report, report ID byte first.
#pragma once

#include <QByteArray>
#include <QString>

namespace hidnode {

/* Opens the node non-blocking and close-on-exec (connecting to it when it
 * is a socket): its descriptor, or -1 with errno set. */
int open(const QString &path);

enum class Read { report, again, gone };

/* One report into buf (at most size bytes): report with its length in
 * *length, again when nothing waits (EAGAIN, EINTR), gone at end of file
 * or any other error (errno set). */
Read read(int fd, unsigned char *buf, size_t size, size_t *length);

/* Writes one report; 0, or the errno of the failure. */
int write(int fd, const QByteArray &report);

/* The system's text for an errno value. */
QString errorText(int error);

} // namespace hidnode
