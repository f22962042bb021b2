// Whole files, read and written by the tests.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

/* The file's bytes; empty when it can't be read. */
inline QByteArray contentOf(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/* The bytes written over the file (made, or cut to nothing first); false
 * unless all of them were written. */
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
	QFile f(path);
	return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
