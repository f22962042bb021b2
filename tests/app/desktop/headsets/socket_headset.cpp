/*
 * Plays a headset's device node with a listening Unix-domain socket. The constructor writes the
 * descriptor and, if wanted, the uevent before it binds the node, and stops at the first failure
 * with listener_ still -1. Reports and lamps pass over conn_, the single connection held, so
 * accept() has to succeed before send() or lamps() can carry anything. hangUp() drops that
 * connection alone, while unplug() also closes the listener and removes the node.
 */
#include "socket_headset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int acceptWaitMs = 5000;

bool writeFile(const QString &path, const QByteArray &bytes)
{
	QDir().mkpath(QFileInfo(path).absolutePath());
	QFile f(path);
	return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

SocketHeadset::SocketHeadset(const QString &dir, const QString &entry,
			     const QByteArray &descriptor, const QByteArray &uevent)
	: SocketHeadset(dir + '/' + entry + "/report_descriptor",
			uevent.isNull() ? QString() : dir + '/' + entry + "/uevent",
			dir + '/' + entry + "/dev", descriptor, uevent)
{
}

SocketHeadset::SocketHeadset(const QString &descriptorPath, const QString &ueventPath,
			     const QString &nodePath, const QByteArray &descriptor,
			     const QByteArray &uevent)
	: node_(nodePath)
{
	if (!writeFile(descriptorPath, descriptor))
		return;
	if (!ueventPath.isEmpty() && !writeFile(ueventPath, uevent))
		return;
	QDir().mkpath(QFileInfo(nodePath).absolutePath());
	listen();
}

SocketHeadset::~SocketHeadset()
{
	hangUp();
	if (listener_ >= 0)
		::close(listener_);
}

void SocketHeadset::listen()
{
	const QByteArray path = QFile::encodeName(node_);
	sockaddr_un addr{};
	// The path must be shorter than sun_path: the zeroed rest of addr then ends the copied string.
	if (size_t(path.size()) >= sizeof addr.sun_path)
		return;
	addr.sun_family = AF_UNIX;
	std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
	listener_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (listener_ < 0)
		return;
	if (::bind(listener_, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0 ||
	    ::listen(listener_, 4) != 0) {
		::close(listener_);
		listener_ = -1;
	}
}

bool SocketHeadset::accept()
{
	if (listener_ < 0)
		return false;
	pollfd p{listener_, POLLIN, 0};
	// The listener does not block, so the bounded wait happens here; a timeout gives 0.
	if (::poll(&p, 1, acceptWaitMs) != 1)
		return false;
	const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
	if (fd < 0)
		return false;
	// The old connection is dropped only once a new one is in hand.
	hangUp();
	conn_ = fd;
	return true;
}

bool SocketHeadset::send(const QByteArray &report)
{
	// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
	// test.
	return conn_ >= 0 &&
	       ::send(conn_, report.constData(), size_t(report.size()), MSG_NOSIGNAL) ==
		       report.size();
}

QList<QByteArray> SocketHeadset::lamps()
{
	QList<QByteArray> got;
	char buf[512];
	ssize_t n;
	// Each recv takes one packet; an empty queue (-1) or end of file (0) ends the loop.
	while (conn_ >= 0 && (n = ::recv(conn_, buf, sizeof buf, MSG_DONTWAIT)) > 0)
		got.append(QByteArray(buf, qsizetype(n)));
	return got;
}

void SocketHeadset::hangUp()
{
	if (conn_ >= 0)
		::close(conn_);
	conn_ = -1;
}

void SocketHeadset::unplug()
{
	hangUp();
	if (listener_ >= 0)
		::close(listener_);
	listener_ = -1;
	QFile::remove(node_);
}
