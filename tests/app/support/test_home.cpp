/*
 * Points the standard data and configuration folders into a temporary directory through the XDG
 * variables, and clears the application's own variables when a home is made and again when it
 * goes. The static path functions ask QStandardPaths on each call, so they follow the variables as
 * they stand at that moment.
 */
#include "test_home.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

void clearVariables()
{
	// The names are a copy, so unsetting variables can't disturb the loop.
	const QStringList names = QProcessEnvironment::systemEnvironment().keys();
	for (const QString &name : names)
		if (name.startsWith("SVILO_") || name == "SV_PROV_URL")
			qunsetenv(name.toLocal8Bit().constData());
}

} // namespace

TestHome::TestHome()
{
	clearVariables();
	qputenv("XDG_DATA_HOME", (dir_.path() + "/data").toLocal8Bit());
	qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toLocal8Bit());
}

TestHome::~TestHome()
{
	clearVariables();
}

QString TestHome::dataDir()
{
	return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TestHome::settingsFile()
{
	return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
	       "/sv-ilo.conf";
}

QString TestHome::logFile()
{
	return dataDir() + "/logs/svilo.log";
}

QStringList TestHome::logTexts()
{
	QFile f(logFile());
	if (!f.open(QIODevice::ReadOnly))
		return {};
	QStringList texts;
	const QList<QByteArray> lines = f.readAll().split('\n');
	for (const QByteArray &line : lines) {
		/* "<time> <level> <text>": keep "<level> <text>". */
		const qsizetype sp = line.indexOf(' ');
		// Drops lines without a space, such as the empty piece after the last newline.
		if (sp > 0)
			texts << QString::fromUtf8(line.mid(sp + 1));
	}
	return texts;
}
