#include "incomingpopup.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

/* The popup's third end without a "ready" line in between gives it up. */
constexpr int giveUpAfter = 3;
/* How long the launcher's end waits for the popup to quit once its input
 * is closed, and again after a kill: tearing a Quick window down can take
 * a second or more on a loaded desktop. */
constexpr int quitWaitMs = 3000;

} // namespace

IncomingPopup::IncomingPopup(QObject *parent)
	: IncomingPopup(QCoreApplication::applicationFilePath(),
			usable(QGuiApplication::platformName(),
			       QProcessEnvironment::systemEnvironment()),
			parent)
{
}

IncomingPopup::IncomingPopup(const QString &program, bool available, QObject *parent)
	: QObject(parent), program_(program), available_(available)
{
}

IncomingPopup::~IncomingPopup()
{
	if (!process_)
		return;
	process_->disconnect(this);
	process_->closeWriteChannel();
	if (!process_->waitForFinished(quitWaitMs)) {
		process_->kill();
		process_->waitForFinished(quitWaitMs);
	}
}

bool IncomingPopup::usable(const QString &platform, const QProcessEnvironment &env)
{
	return platform.startsWith(QLatin1String("wayland")) &&
	       !env.value(QStringLiteral("DISPLAY")).isEmpty();
}

void IncomingPopup::show(const QString &call, const QString &display,
			 const QString &number, const QString &place,
			 const QString &keys, const QString &mode,
			 const QString &lang, bool dark, const QString &line)
{
	QJsonObject fields{{"call", call},
			   {"display", display},
			   {"number", number},
			   {"place", place},
			   {"keys", keys},
			   {"mode", mode},
			   {"lang", lang},
			   {"dark", dark}};
	if (!line.isEmpty())
		fields.insert("line", line);
	send({{"show", fields}});
}

void IncomingPopup::close(const QString &call)
{
	if (process_)
		send({{"close", call}});
}

void IncomingPopup::start()
{
	if (process_)
		return;
	process_ = new QProcess(this);
	QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
	env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
	env.remove(QStringLiteral("WAYLAND_DISPLAY"));
	process_->setProcessEnvironment(env);
	process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
	connect(process_, &QProcess::readyReadStandardOutput, this, &IncomingPopup::onOutput);
	connect(process_, &QProcess::finished, this, &IncomingPopup::onFinished);
	/* A popup that can't even start ends without "finished". */
	connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
		if (error == QProcess::FailedToStart)
			onFinished();
	});
	process_->start(program_, {QStringLiteral("--incoming-popup")}, QIODevice::ReadWrite);
}

void IncomingPopup::send(const QJsonObject &message)
{
	start();
	process_->write(LineBuffer::line(message));
}

void IncomingPopup::onOutput()
{
	if (!process_)
		return;
	for (const QJsonObject &line : lines_.take(process_->readAllStandardOutput())) {
		if (line.contains(QLatin1String("answer")))
			emit answered(line.value(QLatin1String("answer")).toString());
		else if (line.contains(QLatin1String("decline")))
			emit declined(line.value(QLatin1String("decline")).toString());
		else if (line.contains(QLatin1String("ready")))
			failures_ = 0;
	}
	if (const int skipped = lines_.takeSkipped())
		qWarning("incoming popup: %d line(s) longer than %lld bytes from the popup skipped",
			 skipped, qlonglong(LineBuffer::maxLine));
}

void IncomingPopup::onFinished()
{
	/* Lines written just before the end still count. */
	onOutput();
	process_->deleteLater();
	process_ = nullptr;
	lines_.clear();
	if (++failures_ >= giveUpAfter && available_) {
		available_ = false;
		qWarning("incoming popup: the X11 helper keeps failing, using the app's own window");
		emit availableChanged();
	}
}

/* Its own moc, so that linking another desktop service does not pull the
 * bridge's call actions into programs that have no core. */
#include "moc_incomingpopup.cpp"
