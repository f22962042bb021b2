#include "program_run.h"

#include "instancechannel.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

constexpr int endMs = 10000;

} // namespace

ProgramHome::ProgramHome()
{
	QDir().mkpath(config());
	QSettings prefs(config() + "/sv-ilo.conf", QSettings::IniFormat);
	prefs.setValue("mode", "manual");
}

QString ProgramHome::instanceName() const
{
	return instanceServerName(config());
}

QProcessEnvironment ProgramHome::environment(const QString &platform, bool probe) const
{
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	const QStringList names = env.keys();
	for (const QString &name : names)
		if (name.startsWith("SVILO_") || name == "SV_PROV_URL")
			env.remove(name);
	env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
	env.insert("XDG_DATA_HOME", dir_.path() + "/data");
	env.insert("QT_QPA_PLATFORM", platform);
	if (probe)
		env.insert("SVILO_TEST_PROBE", "1");
	env.insert("SVILO_SIP_LISTEN", "127.0.0.1:0");
	env.insert("SVILO_NET_INTERFACE", "127.0.0.1");
	return env;
}

QStringList ProgramHome::log() const
{
	QFile f(logs() + "/svilo.log");
	if (!f.open(QIODevice::ReadOnly))
		return {};
	return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

Program::Program(const ProgramHome &home, const QStringList &args,
		 const QString &platform, bool probe)
{
	process_.setProcessEnvironment(home.environment(platform, probe));
	process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
	process_.start(QStringLiteral(SVILO_PROGRAM), args);
}

Program::~Program()
{
	if (process_.state() == QProcess::NotRunning)
		return;
	process_.terminate();
	if (!process_.waitForFinished(endMs))
		process_.kill();
	process_.waitForFinished(endMs);
}
