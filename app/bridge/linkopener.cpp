/*
 * Runs xdg-open as a child process for each address, or asks Qt's desktop service when there is
 * none, and sends either one's failure to the same place.
 */
#include "linkopener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

LinkOpener::LinkOpener(QObject *parent) : QObject(parent) {}

void LinkOpener::open(const QString &url)
{
	if (!unopened_.isEmpty()) {
		unopened_.clear();
		emit unopenedChanged();
	}
	const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
	if (xdgOpen.isEmpty()) {
		if (!QDesktopServices::openUrl(QUrl(url)))
			fail(url);
		return;
	}
	auto *run = new QProcess(this);
	run->setProgram(xdgOpen);
	run->setArguments({url});
	run->setStandardInputFile(QProcess::nullDevice());
	run->setStandardOutputFile(QProcess::nullDevice());
	run->setStandardErrorFile(QProcess::nullDevice());
	connect(run, &QProcess::errorOccurred, this, [this, run, url](QProcess::ProcessError error) {
		// Other errors, such as a crash, are still followed by finished, which reports and frees
		// the process; after a failed start no finished comes, so both happen here.
		if (error != QProcess::FailedToStart)
			return;
		fail(url);
		run->deleteLater();
	});
	connect(run, &QProcess::finished, this, [this, run, url](int code, QProcess::ExitStatus status) {
		if (status != QProcess::NormalExit || code != 0)
			fail(url);
		run->deleteLater();
	});
	run->start();
}

void LinkOpener::fail(const QString &url)
{
	unopened_ = url;
	emit unopenedChanged();
	emit failed(url);
}
