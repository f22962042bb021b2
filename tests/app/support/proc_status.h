// A field of a process's /proc/<pid>/status ("VmRSS:", "RssAnon:",
// "VmHWM:"...), for the tests and benchmarks that start the program or
// weigh their own memory.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QString>

/* The field's value in kB; -1 when it can't be read. */
inline long statusKb(qint64 pid, const char *field)
{
	QFile f(QStringLiteral("/proc/%1/status").arg(pid));
	if (!f.open(QIODevice::ReadOnly))
		return -1;
	for (const QByteArray &line : f.readAll().split('\n'))
		if (line.startsWith(field))
			return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
	return -1;
}

/* This process's resident memory in kB; -1 when it can't be read. */
inline long residentKb()
{
	return statusKb(QCoreApplication::applicationPid(), "VmRSS:");
}
