/*
 * Runs short Python scripts under setpriv and learns what happened from their output and exit
 * codes. The listener started by listen() stays alive in process_ and prints a line per event.
 * received() and closedConnections() both drain that output through readOutput() into shared
 * totals, so either call updates both.
 */
#include "squatter.h"

#include <QTest>

#include <unistd.h>

namespace {

constexpr int readyMs = 10000;

// Each print is flushed because stdout is a pipe, which Python would otherwise buffer, leaving
// listen() waiting for "ready".
const char listener[] = R"(
import os, socket, sys, select
path = sys.argv[1]
os.makedirs(os.path.dirname(path), mode=0o777, exist_ok=True)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(path)
os.chmod(path, 0o777)
s.listen(8)
print("ready", flush=True)
conns = []
while True:
    r, _, _ = select.select([s] + conns, [], [])
    for c in r:
        if c is s:
            conns.append(s.accept()[0])
            continue
        data = c.recv(4096)
        if not data:
            conns.remove(c)
            c.close()
            print("closed", flush=True)
            continue
        for line in data.decode(errors="replace").splitlines():
            print("got " + line, flush=True)
)";

const char sender[] = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
try:
    s.connect(sys.argv[1])
except OSError:
    sys.exit(1)
s.sendall(sys.argv[2].encode())
s.close()
)";

QStringList asNobody(const char *script)
{
	// Arguments appended after the script reach it as sys.argv[1] onwards.
	return {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-c", script};
}

} // namespace

bool Squatter::possible()
{
	return ::geteuid() == 0 &&
	       QProcess::execute("setpriv", asNobody("pass")) == 0;
}

uint Squatter::uid()
{
	QProcess id;
	id.start("id", {"-u", "nobody"});
	id.waitForFinished();
	return id.readAllStandardOutput().trimmed().toUInt();
}

Squatter::~Squatter()
{
	if (process_.state() == QProcess::NotRunning)
		return;
	process_.kill();
	process_.waitForFinished();
}

bool Squatter::listen(const QString &path)
{
	process_.start("setpriv", asNobody(listener) << path);
	return process_.waitForReadyRead(readyMs) &&
	       process_.readLine().trimmed() == "ready";
}

bool Squatter::send(const QString &path, const QByteArray &line)
{
	return QProcess::execute("setpriv", asNobody(sender) << path << QString::fromUtf8(line)) == 0;
}

QStringList Squatter::received()
{
	readOutput();
	return lines_;
}

int Squatter::closedConnections()
{
	readOutput();
	return closed_;
}

void Squatter::readOutput()
{
	// Takes in what the pipe already holds without waiting, as no event loop need have run.
	process_.waitForReadyRead(0);
	while (process_.canReadLine()) {
		const QString line = QString::fromUtf8(process_.readLine()).trimmed();
		// The prefix keeps received text apart from events: a sent "closed" arrives as "got
		// closed" and is stored as "closed", not counted.
		if (line.startsWith("got "))
			lines_ << line.mid(4);
		else if (line == "closed")
			++closed_;
	}
}
