/*
 * A signal handler and an event-loop notifier meet at a pipe kept in file-wide variables: the
 * constructor opens it before installing the handler, and readPipe empties it and emits received
 * at most once.
 */
#include "shutdownsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int endingSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1};

/* Async-signal-safe: one byte with the signal's number. */
void onEndingSignal(int number)
{
	// write may change errno, which the interrupted code may be about to read.
	const int saved = errno;
	const char byte = char(number);
	[[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &byte, 1);
	errno = saved;
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject *parent) : QObject(parent)
{
	// Non-blocking, so that a full pipe can't hang the handler and readPipe's loop ends once the
	// pipe is empty.
	if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
		return;
	notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
	connect(notifier_.get(), &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);
	struct sigaction action = {};
	action.sa_handler = onEndingSignal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	for (const int number : endingSignals)
		::sigaction(number, &action, nullptr);
}

ShutdownSignals::~ShutdownSignals()
{
	if (pipeFds[0] < 0)
		return;
	// The default actions come back before the descriptors that the handler writes to are closed.
	for (const int number : endingSignals)
		::signal(number, SIG_DFL);
	notifier_.reset();
	::close(pipeFds[0]);
	::close(pipeFds[1]);
	pipeFds[0] = pipeFds[1] = -1;
}

void ShutdownSignals::readPipe()
{
	char byte = 0;
	int last = 0;
	// Signals that wait together count as one request: SIGINT (2) then SIGTERM (15) emit 15.
	while (::read(pipeFds[0], &byte, 1) == 1)
		last = byte;
	if (last == 0 || requested_)
		return;
	requested_ = true;
	emit received(last);
}
