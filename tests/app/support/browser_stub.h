// A stand-in for xdg-open, first on the PATH of this process (and of the
// programs it starts) for the life of the object: a script that records
// each address it is given and ends with the given status, 0 as when a
// browser took the address, 3 as xdg-open ends where no browser is set
// up. An empty PATH folder (present false) stands for a machine without
// xdg-open at all. Each run also records its process id, so that a test
// can wait until every run has ended and been collected by its parent.
#pragma once

#include "scoped_variable.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <memory>

class BrowserStub
{
public:
	explicit BrowserStub(int exitCode, bool present = true)
	{
		if (present) {
			QFile script(dir_.filePath("xdg-open"));
			script.open(QIODevice::WriteOnly);
			script.write(QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nprintf '%s\\n' \"$1\" >> '%2'\n"
						    "exit %3\n")
					     .arg(runs(), log(), QString::number(exitCode))
					     .toUtf8());
			script.close();
			script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
		}
		const QByteArray rest = present ? ":" + qgetenv("PATH") : QByteArray();
		path_ = std::make_unique<ScopedVariable>("PATH", dir_.path().toUtf8() + rest);
	}

	/* The folder put first on the PATH. */
	QString folder() const { return dir_.path(); }
	/* The addresses given to the stand-in, one per line. */
	QString log() const { return dir_.filePath("opened"); }
	QStringList opened() const
	{
		QFile f(log());
		if (!f.open(QIODevice::ReadOnly))
			return {};
		return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
	}
	/* Whether every run so far has ended and its parent has collected
	 * it: a QProcess has then also emitted its finished(). */
	bool allEnded() const
	{
		QFile f(runs());
		if (!f.open(QIODevice::ReadOnly))
			return true;
		for (const QByteArray &pid : f.readAll().split('\n'))
			if (!pid.isEmpty() && (::kill(pid.toInt(), 0) == 0 || errno != ESRCH))
				return false;
		return true;
	}

private:
	QString runs() const { return dir_.filePath("runs"); }

	QTemporaryDir dir_;
	std::unique_ptr<ScopedVariable> path_;
};
