/*
 * Runs the fake desktop as a child process and talks to it in lines. Lines read while waiting for
 * a confirmation are kept in lines_, so said() still finds calls that arrived in between.
 */
#include "desktop_services.h"

#include <QDeadlineTimer>

namespace {

constexpr int waitMs = 10000;

} // namespace

DesktopServices::DesktopServices()
{
	process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	process_.start(QStringLiteral(SVILO_FAKE_DESKTOP), {});
	ready_ = process_.waitForStarted(waitMs) && waitForLine(QStringLiteral("ready"));
}

DesktopServices::~DesktopServices()
{
	// The end of its input makes the child quit by itself; it is killed only if that takes longer
	// than waitMs.
	process_.closeWriteChannel();
	if (!process_.waitForFinished(waitMs))
		process_.kill();
}

bool DesktopServices::tell(const QString &command)
{
	process_.write((command + QLatin1Char('\n')).toUtf8());
	return waitForLine(QStringLiteral("done ") + command);
}

QStringList DesktopServices::notifications()
{
	return said(QStringLiteral("notify"));
}

QStringList DesktopServices::said(const QString &word)
{
	// A wait of 0 takes in what has already arrived without blocking.
	while (process_.waitForReadyRead(0) || process_.canReadLine())
		while (process_.canReadLine())
			lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
	const QString prefix = word + QLatin1Char(' ');
	QStringList found;
	for (const QString &l : std::as_const(lines_))
		if (l.startsWith(prefix))
			found << l.mid(prefix.size());
	return found;
}

bool DesktopServices::waitForLine(const QString &line)
{
	// One deadline covers the whole wait, so other lines coming in do not prolong it.
	const QDeadlineTimer deadline(waitMs);
	for (;;) {
		while (process_.canReadLine()) {
			const QString got = QString::fromUtf8(process_.readLine()).chopped(1);
			lines_ << got;
			if (got == line)
				return true;
		}
		if (deadline.hasExpired() ||
		    !process_.waitForReadyRead(int(deadline.remainingTime())))
			return false;
	}
}
