#include "buttonaccess.h"

#include <QFile>

namespace {

/* Run as root by the prompt: $1 is the text of the rules, $2 where they
 * go. They are written to a fresh file beside it (a name udev skips),
 * then renamed over it, so that udev never reads half a file. */
const char *const installScript =
	"umask 022 && mkdir -p \"${2%/*}\" && t=$(mktemp \"$2.XXXXXX\") || exit 1\n"
	"if ! { printf '%s' \"$1\" > \"$t\" && chmod 0644 \"$t\" && mv -f \"$t\" \"$2\"; }; then\n"
	"  rm -f \"$t\"; exit 1\n"
	"fi\n"
	"udevadm control --reload-rules && udevadm trigger --subsystem-match=hidraw && "
	"udevadm settle\n";

/* pkexec's exit codes for a refused or dismissed prompt. */
constexpr int notAuthorized = 126;
constexpr int dismissed = 127;

} // namespace

bool ButtonAccess::start()
{
	if (process_)
		return false;
	QFile source(QStringLiteral(":/linux/70-sv-ilo-headsets.rules"));
	if (!source.open(QIODevice::ReadOnly))
		return false;
	const QString rules = QString::fromUtf8(source.readAll());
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
			 QStringLiteral("sh"), rules, QLatin1String(rulesPath)});
	return true;
}

void ButtonAccess::end(bool ok, const QString &detail)
{
	if (!process_)
		return;
	/* Dropped once this slot returns: the process object is the sender. */
	process_.release()->deleteLater();
	emit finished(ok, detail);
}
