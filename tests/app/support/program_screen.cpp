#include "program_screen.h"

#include "shot_text.h"

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

namespace {

constexpr int readTries = 10;
constexpr int settleMs = 500;

} // namespace

bool showsWords(const QString &text, const QStringList &words)
{
	for (const QString &w : words)
		if (!text.contains(w, Qt::CaseInsensitive))
			return false;
	return true;
}

QString readMainWindowUntil(const ProgramHome &home, const QStringList &words, const QRect &part)
{
	QString text;
	for (int i = 0; i < readTries; ++i) {
		const QString file = home.takePicture();
		if (file.isEmpty())
			continue;
		const QImage shot(file);
		text = readShotText(shot, part.isEmpty() ? shot.rect() : part.intersected(shot.rect()));
		qInfo() << "read" << text;
		if (showsWords(text, words))
			break;
		QTest::qWait(settleMs);
	}
	return text;
}

QRect boxAround(const QJsonValue &at, const QSize &size)
{
	const QJsonArray xy = at.toArray();
	if (xy.size() != 2)
		return {};
	return QRect(QPoint(xy[0].toInt() - size.width() / 2, xy[1].toInt() - size.height() / 2),
		     size);
}

bool clickInWindow(const QString &title, const QJsonValue &at)
{
	const QJsonArray xy = at.toArray();
	if (xy.size() != 2)
		return false;
	return QProcess::execute("xdotool",
				 {"search", "--onlyvisible", "--name", '^' + title + '$', "mousemove",
				  "--window", "%1", QString::number(xy[0].toInt()),
				  QString::number(xy[1].toInt()), "click", "1"}) == 0;
}

QPoint findInMainWindow(const ProgramHome &home, const QString &word)
{
	for (int i = 0; i < readTries; ++i) {
		const QString file = home.takePicture();
		const QRect box = file.isEmpty() ? QRect() : findShotWord(QImage(file), word);
		if (!box.isEmpty())
			return box.center();
		QTest::qWait(settleMs);
	}
	return {-1, -1};
}

bool keyInWindow(const QString &title, const QString &key)
{
	return QProcess::execute("xdotool", {"search", "--onlyvisible", "--name", '^' + title + '$',
					     "windowfocus", "--sync", "%1", "key", key}) == 0;
}
