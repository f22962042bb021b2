#include "buttonaccess.h"

#include <QFile>

namespace {

/* Run as root by the prompt: $1 is the rules file to install, $2 where. */
const char *const installScript =
	"install -D -m 0644 \"$1\" \"$2\" && udevadm control --reload-rules && "
	"udevadm trigger --subsystem-match=hidraw && udevadm settle";

/* pkexec's exit codes for a refused or dismissed prompt. */
constexpr int notAuthorized = 126;
constexpr int dismissed = 127;

} // namespace

bool ButtonAccess::start()
{
	if (process_)
		return false;
	QFile source(QStringLiteral(":/linux/70-sv-ilo-headsets.rules"));
	auto copy = std::make_unique<QTemporaryFile>();
	if (!source.open(QIODevice::ReadOnly) || !copy->open() ||
	    copy->write(source.readAll()) != source.size() || !copy->flush())
		return false;
	rules_ = std::move(copy);
	process_ = std::make_unique<QProcess>();
	process_->setProcessChannelMode(QProcess::MergedChannels);
	connect(process_.get(), &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
		const QString output = QString::fromLocal8Bit(process_->readAll()).trimmed();
		if (status != QProcess::NormalExit)
			end(false, QStringLiteral("the prompt crashed"));
		else if (code == notAuthorized || code == dismissed)
			end(false, QStringLiteral("not authorized"));
		else if (code != 0)
			end(false, QStringLiteral("exit %1: %2").arg(code).arg(output));
		else
			end(true, {});
	});
	connect(process_.get(), &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
		if (error == QProcess::FailedToStart)
			end(false, QStringLiteral("pkexec can't run: %1").arg(process_->errorString()));
	});
	process_->start(QStringLiteral("pkexec"),
			{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QLatin1String(installScript),
			 QStringLiteral("sh"), rules_->fileName(), QLatin1String(rulesPath)});
	return true;
}

void ButtonAccess::end(bool ok, const QString &detail)
{
	if (!process_)
		return;
	/* Dropped once this slot returns: the process object is the sender. */
	process_.release()->deleteLater();
	rules_.reset();
	emit finished(ok, detail);
}
