// The interface's own log: one file, rotated by size with one older
// generation, every line masked before it is written. Interface thread
// only.
#pragma once

#include <QFile>
#include <QString>

class LogFile
{
public:
	/* Opens (creating) the file at path, which rotates past limit
	 * bytes; while it can't be opened nothing is logged, which standard
	 * error tells at each try. */
	void open(const QString &path, qint64 limit);
	void write(const QString &level, const QString &text);
	/* The text with passwords, tokens and authorization headers masked. */
	static QString redact(const QString &text);

private:
	void reopen();

	QFile file_;
	qint64 limit_ = 0;
};
