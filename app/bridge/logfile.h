// The interface's own log: one file, rotated by size with one older
// generation, every line masked before it is written. The file is opened
// without following links (ownfiles.h) and a flood of one line is
// collapsed into a count (logrepeats.h). Interface thread only.
#pragma once

#include "logrepeats.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>

class LogFile
{
public:
	LogFile();
	/* Writes the counts of the lines a flood left out. */
	~LogFile();

	/* Opens (creating) the file at path, which rotates past limit
	 * bytes; while it can't be opened nothing is logged, which standard
	 * error tells at each try. Anything but the interface's own file at
	 * path (a link, say) is replaced by a new file, and the log tells. */
	void open(const QString &path, qint64 limit);
	void write(const QString &level, const QString &text);
	/* Whether a flood of one line is collapsed (the default). */
	void collapseRepeats(bool on) { collapse_ = on; }
	/* The text with passwords, tokens, authorization headers and media
	 * keys masked. */
	static QString redact(const QString &text);

private:
	void reopen();
	void append(const QString &level, const QString &text);

	QFile file_;
	QString path_;
	qint64 limit_ = 0;
	LogRepeats repeats_;
	bool collapse_ = true;
	QElapsedTimer clock_;
};
