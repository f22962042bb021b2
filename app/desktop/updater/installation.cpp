#include "installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace release {

namespace {

/* In the grandchild, before it runs the program (async-signal-safe
 * calls only): every signal back to its default handling and unblocked,
 * every file above standard error closed but the pipe that reports a
 * failed exec (close-on-exec). */
void cleanChild(int reportFd)
{
	for (int number = 1; number < NSIG; ++number)
		::signal(number, SIG_DFL);
	sigset_t none;
	sigemptyset(&none);
	::sigprocmask(SIG_SETMASK, &none, nullptr);
	::close_range(3, unsigned(reportFd) - 1, 0);
	::close_range(unsigned(reportFd) + 1, ~0U, 0);
}

} // namespace

InstallMode installModeOf(const QString &appImagePath, const QString &installDir)
{
	if (!appImagePath.isEmpty())
		return InstallMode::AppImage;
	return installDir.isEmpty() ? InstallMode::None : InstallMode::Installer;
}

QString partFilePath(InstallMode mode, const QString &appImagePath)
{
	switch (mode) {
	case InstallMode::AppImage: {
		const QFileInfo program(appImagePath);
		return program.path() + QStringLiteral("/.") + program.fileName() +
		       QStringLiteral(".update.part");
	}
	case InstallMode::Installer:
		return QDir::tempPath() + QStringLiteral("/SulvanIlo-update.exe.part");
	case InstallMode::None:
		break;
	}
	return {};
}

QString installerPathFor(const QString &version)
{
	static const QRegularExpression other(QStringLiteral("[^0-9.]"));
	return QDir::tempPath() + QStringLiteral("/SulvanIlo-%1-setup.exe")
					  .arg(QString(version).remove(other));
}

mode_t placedMode(InstallMode mode)
{
	return mode == InstallMode::Installer ? 0700 : 0755;
}

Command restartCommand(InstallMode mode, const QString &target, bool minimized)
{
	if (mode == InstallMode::Installer) {
		QStringList args{QStringLiteral("/S"), QStringLiteral("/RELAUNCH")};
		if (minimized)
			args << QStringLiteral("/MINIMIZED");
		return {target, args};
	}
	QStringList args{QStringLiteral("--updated")};
	if (minimized)
		args << QStringLiteral("--minimized");
	return {target, args};
}

bool startDetachedClean(const Command &command)
{
	/* Everything the children use is made before the fork. */
	const QByteArray program = QFile::encodeName(command.program);
	std::vector<QByteArray> args{program};
	for (const QString &arg : command.arguments)
		args.push_back(arg.toLocal8Bit());
	std::vector<char *> argv;
	for (QByteArray &arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	int report[2];
	if (::pipe2(report, O_CLOEXEC) != 0)
		return false;

	/* Child, then grandchild in a session of its own, whose parent is
	 * gone at once: no zombie is left behind. */
	const pid_t child = ::fork();
	if (child == 0) {
		::close(report[0]);
		::setsid();
		if (::fork() == 0) {
			cleanChild(report[1]);
			::execv(argv[0], argv.data());
			const int error = errno;
			[[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof(error));
		}
		::_exit(0);
	}
	::close(report[1]);
	int error = 0;
	ssize_t got = 0;
	if (child > 0) {
		::waitpid(child, nullptr, 0);
		do
			got = ::read(report[0], &error, sizeof(error));
		while (got < 0 && errno == EINTR);
	}
	::close(report[0]);
	return child > 0 && got == 0;
}

} // namespace release
