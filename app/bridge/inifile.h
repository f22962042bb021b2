// The whole of an INI settings file as Qt's settings class wrote it before
// this store, read and written the same way: "[section]" lines with
// "key=value" lines under them (inivalues.h), comments after ";", the
// keys without a section under "[General]"; sections and the keys in them
// are written in the order of their names. Any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVariantMap>

namespace inifile {

/* The keys of a file's content by their full names ("section/key", a key
 * of [General] alone). Lines that are neither a section, a key nor a
 * comment are passed over; of a key found twice, the last value counts. */
QVariantMap read(QByteArrayView content);

/* The content of the file that holds these keys. */
QByteArray write(const QVariantMap &keys);

} // namespace inifile
