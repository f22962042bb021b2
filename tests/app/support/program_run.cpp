/*
 * Runs the program as a child in a private folder and talks to it through files there. Requests
 * are files put in its log folder, and answers are probe records that the program appends to its
 * log. Each request therefore counts the matching records first, then waits for the count to grow,
 * which relies on the log only growing meanwhile. Settings and variables must be in place before a
 * Program is made, as its constructor copies the environment and starts the child at once.
 */
#include "program_run.h"

#include "atspi_tree.h"
#include "instancechannel.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSettings>
#include <QTest>

#include <cstdio>

namespace {

constexpr int endMs = 10000;
constexpr int probeMs = 20000;

/* The fields of a probe record of the log, after its mark. */
QJsonObject recordFields(const QString &line, const QString &mark)
{
	// The line must hold the mark, which the caller's filter has seen to. Text that isn't a JSON
	// object gives an empty one, so a field looked up in it takes its default.
	const qsizetype at = line.indexOf(mark);
	return QJsonDocument::fromJson(line.mid(at + mark.size()).toUtf8()).object();
}

} // namespace

ProgramHome::ProgramHome(Setup setup)
{
	// Only the configuration folder is made here. The log folder has to exist by the time a
	// command or a picture is asked for, or the request can't be written and fails at once.
	QDir().mkpath(config());
	if (setup == Setup::ManualLine) {
		QSettings prefs(config() + "/sv-ilo.conf", QSettings::IniFormat);
		prefs.setValue("mode", "manual");
		/* The audio assistant is offered on a first start only. */
		prefs.setValue("audio/assistant_offered", true);
	}
}

QString ProgramHome::instanceName() const
{
	return instanceSocketPath(instanceFolder(), config());
}

QProcessEnvironment ProgramHome::environment(const QString &platform, bool probe) const
{
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	const QStringList names = env.keys();
	// The names are a copy of the keys, so removing from env doesn't disturb the loop.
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
	// Last, so that a variable given to setVariable() wins over the same one set above.
	env.insert(extra_);
	return env;
}

void ProgramHome::setVariable(const QString &name, const QString &value)
{
	extra_.insert(name, value);
}

void ProgramHome::useService(const std::string &url, const std::string &caFile)
{
	const QString base = QString::fromStdString(url);
	setVariable("SV_PROV_URL", base);
	setVariable("SVILO_CA_FILE", QString::fromStdString(caFile));
	setVariable("SVILO_IAM_URL", base);
	setVariable("SVILO_SMS_API_URL", base);
	setVariable("SVILO_SMS_MMS_URL", base + "/client/chat-mms-send.php");
}

QStringList ProgramHome::log() const
{
	return QString::fromUtf8(logBytes()).split('\n', Qt::SkipEmptyParts);
}

QByteArray ProgramHome::logBytes() const
{
	QFile f(logs() + "/svilo.log");
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/* The log of a year's data runs to tens of megabytes, which the tests
 * read again at each turn of their waits: these look through its bytes
 * without making lines of them. */
int ProgramHome::count(const QString &text) const
{
	// Empty text would match at every position, so the non-empty lines are counted instead.
	if (text.isEmpty())
		return int(log().size());
	const QByteArray all = logBytes(), needle = text.toUtf8();
	int lines = 0;
	for (qsizetype at = all.indexOf(needle); at >= 0; at = all.indexOf(needle, at)) {
		++lines;
		// On to the end of the line, so that a line with several hits counts once: "x x\nx\n"
		// holds "x" in 2 lines, not 3.
		at = all.indexOf('\n', at);
		if (at < 0)
			break;
	}
	return lines;
}

QJsonObject ProgramHome::lastProbe(const QString &tag) const
{
	const QByteArray all = logBytes(), mark = QStringLiteral(" probe %1 ").arg(tag).toUtf8();
	const qsizetype at = all.lastIndexOf(mark);
	if (at < 0)
		return {};
	// A record at the very end of the log may have no newline yet: -1 then takes all that is left,
	// and one that is only half written parses to no fields.
	const qsizetype from = at + mark.size(), end = all.indexOf('\n', from);
	return QJsonDocument::fromJson(all.mid(from, end < 0 ? -1 : end - from)).object();
}

bool ProgramHome::runCommands(const QStringList &lines) const
{
	// Taken before the file appears, as it is also the index of the first new record. With 3
	// records before and 2 commands, the wait is for 5, and records[3] and records[4] are checked.
	const int before = count(QStringLiteral(" probe test-cmd "));
	/* Whole or not at all: the program polls for the file and takes it
	 * away once read, so a file it could see half written (created, not
	 * yet written) would lose the commands. */
	QSaveFile commands(logs() + "/test-cmd");
	if (!commands.open(QIODevice::WriteOnly))
		return false;
	for (const QString &line : lines)
		commands.write((line + QLatin1Char('\n')).toUtf8());
	if (!commands.commit())
		return false;
	const QString done = QStringLiteral(" probe test-cmd ");
	if (!QTest::qWaitFor([&] { return count(done) >= before + lines.size(); }, probeMs))
		return false;
	const QStringList records = log().filter(done);
	for (qsizetype i = before; i < before + lines.size(); ++i)
		if (!recordFields(records[i], done).value("ok").toBool())
			return false;
	return true;
}

QString ProgramHome::takePicture() const
{
	const int before = count(QStringLiteral("probe shot "));
	// An earlier picture goes first, so that the path returned can't lead to it.
	QFile::remove(logs() + "/shot-0.png");
	QFile request(logs() + "/shot-request");
	if (!request.open(QIODevice::WriteOnly))
		return {};
	request.close();
	if (!QTest::qWaitFor([&] { return count(QStringLiteral("probe shot ")) > before; }, probeMs))
		return {};
	return logs() + "/shot-0.png";
}

Program::Program(const ProgramHome &home, const QStringList &args,
		 const QString &platform, bool probe)
{
	QProcessEnvironment env = home.environment(platform, probe);
	// Read from the test's own environment, since environment() drops the inherited variable from
	// the child's.
	if (qEnvironmentVariableIntValue("SVILO_TEST_READER") == 1) {
		reader_ = std::make_unique<AtspiListener>();
		env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
	}
	process_.setProcessEnvironment(env);
	process_.setProcessChannelMode(QProcess::SeparateChannels);
	// Connected before the start, so that the first words are caught too. It runs only while the
	// test's event loop turns or a wait on the process does.
	QObject::connect(&process_, &QProcess::readyReadStandardError, &process_, [this] {
		const QByteArray said = process_.readAllStandardError();
		errors_ += said;
		std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
	});
	process_.start(QStringLiteral(SVILO_PROGRAM), args);
}

Program::~Program()
{
	if (process_.state() == QProcess::NotRunning)
		return;
	// Up to 10 s for an orderly end, then as long again after the kill. When the first wait
	// succeeded, the second returns at once.
	process_.terminate();
	if (!process_.waitForFinished(endMs))
		process_.kill();
	process_.waitForFinished(endMs);
}
