/*
 * Polls the machine's addresses every three seconds and emits changed when they have settled on
 * something new or when two polls come far apart. start takes the present state as the baseline
 * without a signal; poll then compares each reading with current_ and holds a new one in
 * candidate_ until the next poll confirms it.
 */
#include "netwatch.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkInterface>
#include <QStringList>

namespace {

constexpr int pollMs = 3000;
/* A poll this late means the process or the machine slept. */
constexpr qint64 sleepGapMs = 30000;

/* The whole content of a small file, trimmed; empty when unreadable. */
QString fileText(const QString &path)
{
	QFile f(path);
	if (!f.open(QIODevice::ReadOnly))
		return {};
	return QString::fromUtf8(f.readAll()).trimmed();
}

} // namespace

NetWatch::NetWatch(QObject *parent)
	: QObject(parent),
	  testFile_(qEnvironmentVariable("SVILO_NETWATCH_FILE")),
	  clockFile_(qEnvironmentVariable("SVILO_NETWATCH_CLOCK"))
{
	timer_.setInterval(pollMs);
	connect(&timer_, &QTimer::timeout, this, &NetWatch::poll);
}

void NetWatch::start()
{
	current_ = read();
	candidate_.clear();
	lastPoll_ = 0;
	timer_.start();
}

void NetWatch::stop()
{
	timer_.stop();
}

QString NetWatch::read() const
{
	return testFile_.isEmpty() ? signature() : fileText(testFile_);
}

qint64 NetWatch::now() const
{
	qint64 t = QDateTime::currentMSecsSinceEpoch();
	if (!clockFile_.isEmpty())
		t += fileText(clockFile_).toLongLong();
	return t;
}

QString NetWatch::signature()
{
	QStringList entries;
	const auto ifaces = QNetworkInterface::allInterfaces();
	for (const QNetworkInterface &iface : ifaces) {
		const auto flags = iface.flags();
		if (!(flags & QNetworkInterface::IsUp) ||
		    !(flags & QNetworkInterface::IsRunning) ||
		    (flags & QNetworkInterface::IsLoopBack))
			continue;
		const auto addrs = iface.addressEntries();
		for (const QNetworkAddressEntry &e : addrs) {
			if (e.ip().isLinkLocal())
				continue;
			entries << iface.name() + QLatin1Char('=') +
					   e.ip().toString();
		}
	}
	// The system may list the interfaces in another order; sorted, the same addresses give the
	// same text.
	entries.sort(Qt::CaseSensitive);
	return entries.join(QLatin1Char(';'));
}

void NetWatch::poll()
{
	const qint64 t = now();
	const qint64 previous = lastPoll_;
	const QString s = read();
	lastPoll_ = t;

	// Whatever is read after a gap becomes the baseline at once, and only the resume is told, even
	// if the addresses changed too. The first poll after start has no previous one to measure
	// from.
	if (previous != 0 && t - previous > sleepGapMs) {
		current_ = s;
		candidate_.clear();
		emit changed(QStringLiteral("resume"));
		return;
	}
	if (s == current_) {
		candidate_.clear();
		return;
	}
	if (s == candidate_) {
		current_ = s;
		candidate_.clear();
		emit changed(QStringLiteral("addresses"));
		return;
	}
	candidate_ = s;
}
