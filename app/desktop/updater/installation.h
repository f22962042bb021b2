// Where a verified package goes and how the new program is started. A
// single-file program (AppImage) is replaced in one rename; an installer
// is made ready in the temporary folder and run with its switches (the
// placing itself is PackageFile's).
// Neither is possible for a program installed otherwise: the screens
// then offer the package's address in the browser.
#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace release {

enum class InstallMode { AppImage, Installer, None };

/* AppImage when appImagePath is set, else Installer when installDir is,
 * else None. */
InstallMode installModeOf(const QString &appImagePath, const QString &installDir);

/* The file the package is downloaded to: beside the program as
 * ".<program file name>.update.part" (one file system, so the rename is
 * one step), or "SulvanIlo-update.exe.part" in the temporary folder for
 * an installer. Empty for None. */
QString partFilePath(InstallMode mode, const QString &appImagePath);

/* The installer's file for a version: the temporary folder,
 * "/SulvanIlo-<version with only its digits and dots>-setup.exe". */
QString installerPathFor(const QString &version);

/* The permissions of the placed package: the program's 0755 (AppImage),
 * the installer's 0700. */
mode_t placedMode(InstallMode mode);

/* The restart's program and arguments: the program with "--updated"
 * (and "--minimized"), or the installer with "/S", "/RELAUNCH" (and
 * "/MINIMIZED"). */
struct Command {
	QString program;
	QStringList arguments;
};
Command restartCommand(InstallMode mode, const QString &target, bool minimized);

/* Starts the command detached (its own session, not a child of this
 * process), with the default handling of every signal, no blocked signal
 * and no open file but standard input, output and error; false when it
 * could not be run. */
bool startDetachedClean(const Command &command);

} // namespace release
