// The text of one key and one value in the INI settings files that Qt's
// settings class wrote before this store, kept exactly as it writes and
// reads them, so that a file written by either reads back the same in the
// other: a key's characters outside [A-Za-z0-9_.-] as %XX or %UXXXX and
// its slashes as backslashes; a value quoted where it holds ; , = or
// starts or ends with a blank, with C escapes for control characters; a
// list as its items joined by ", "; a type that is no plain text as
// "@Type(...)" (a map or any other type as "@Variant(" and its data
// stream, version 4.0). Any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace inivalues {

/* A key (or a section's name) as a line of the file writes it, appended
 * to out. */
void appendKey(const QString &key, QByteArray &out);
/* The key that a line's text stands for, appended to out. */
void appendUnescapedKey(QByteArrayView text, QString &out);

/* A value as the right of "key=" writes it, appended to out. */
void appendValue(const QVariant &value, QByteArray &out);
/* The value that the right of "key=" stands for. */
QVariant valueOf(QByteArrayView text);

} // namespace inivalues
