#include "program_screen.h"

#include "shot_text.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTest>

#include <optional>

namespace {

/* Several pictures read on a loaded machine, each read taking up to a
 * minute or two. */
constexpr int readMs = 300000;

/* readPicturesUntil() on the part of each picture that where() gives
 * when it is taken: a picture the same as the last one read is read
 * again when its part moved. */
QString readPartsUntil(const std::function<QString()> &take, const std::function<QRect()> &where,
		       const std::function<QString(const QImage &, const QRect &)> &read,
		       const std::function<bool(const QString &)> &ok)
{
	QString text;
	QImage last;
	QRect lastPart;
	for (QDeadlineTimer deadline(readMs); !deadline.hasExpired();) {
		const QString file = take();
		const QImage shot = file.isEmpty() ? QImage() : QImage(file);
		const QRect part = where();
		if (shot.isNull() || (shot == last && part == lastPart))
			continue;
		last = shot;
		lastPart = part;
		text = read(shot, part);
		qInfo() << "read" << text;
		if (ok(text))
			break;
	}
	return text;
}

/* The words of part of a picture (all of it when part is empty). */
QString readPart(const QImage &shot, const QRect &part)
{
	return readShotText(shot, part.isEmpty() ? shot.rect() : part.intersected(shot.rect()));
}

} // namespace

QString readPicturesUntil(const std::function<QString()> &take,
			  const std::function<QString(const QImage &)> &read,
			  const std::function<bool(const QString &)> &ok)
{
	return readPartsUntil(
		take, [] { return QRect(); }, [&read](const QImage &shot, const QRect &) { return read(shot); },
		ok);
}

bool showsWords(const QString &text, const QStringList &words, Qt::CaseSensitivity cs)
{
	for (const QString &w : words)
		if (!text.contains(w, cs))
			return false;
	return true;
}

QString readWholeShot(const QImage &shot)
{
	return readShotText(shot, shot.rect());
}

QString readMainWindowUntil(const ProgramHome &home, const QStringList &words, const QRect &part,
			    Qt::CaseSensitivity cs)
{
	return readPartsUntil([&home] { return home.takePicture(); }, [&part] { return part; },
			      readPart, [&words, cs](const QString &text) { return showsWords(text, words, cs); });
}

QString readMainWindowUntil(const ProgramHome &home, const QStringList &words,
			    const std::function<QRect()> &where, Qt::CaseSensitivity cs)
{
	return readPartsUntil(
		[&home] { return home.takePicture(); }, where,
		[](const QImage &shot, const QRect &part) {
			return part.isEmpty() ? QString() : readPart(shot, part);
		},
		[&words, cs](const QString &text) { return showsWords(text, words, cs); });
}

QRect boxAround(const QJsonValue &at, const QSize &size)
{
	const QJsonArray xy = at.toArray();
	if (xy.size() != 2)
		return {};
	return QRect(QPoint(xy[0].toInt() - size.width() / 2, xy[1].toInt() - size.height() / 2),
		     size);
}

namespace {

/* The pointer moved to a reported position [x, y] in the visible window
 * of that title, then the further xdotool words (a click); false when
 * there is no such position or window. It comes as a hand brings it,
 * from beyond the drag distance, so that the window takes a click there
 * as aimed even where the pointer already rested and what was under it
 * changed. */
bool pointerTo(const QString &title, const QJsonValue &at, const QStringList &then)
{
	const QJsonArray xy = at.toArray();
	if (xy.size() != 2)
		return false;
	const int x = xy[0].toInt(), y = xy[1].toInt();
	/* Beyond the desktop's drag distance (10 px unless it says more): a
	 * drift of a pixel is no aim. */
	constexpr int away = 24;
	const QStringList window{"search", "--onlyvisible", "--name", '^' + title + '$'};
	return QProcess::execute("xdotool", window + QStringList{"mousemove", "--sync", "--window", "%1",
								 QString::number(x >= away ? x - away : x + away),
								 QString::number(y)}) == 0 &&
	       QProcess::execute("xdotool", window + QStringList{"mousemove", "--window", "%1",
								 QString::number(x), QString::number(y)} +
						    then) == 0;
}

} // namespace

bool clickInWindow(const QString &title, const QJsonValue &at)
{
	return pointerTo(title, at, {"click", "1"});
}

bool pointInWindow(const QString &title, const QJsonValue &at)
{
	return pointerTo(title, at, {});
}

bool clickUntil(const QString &title, const std::function<QJsonValue()> &at,
		const std::function<bool()> &done, int timeoutMs)
{
	const QDeadlineTimer deadline(timeoutMs);
	while (!deadline.hasExpired()) {
		/* No place reported: nothing to click, done() may hold
		 * already. */
		if (clickInWindow(title, at()) ? QTest::qWaitFor(done, 3000) : done())
			return true;
		QTest::qWait(100);
	}
	return done();
}

bool wheelSettingsTo(const ProgramHome &home, const QString &title, const QPoint &over,
		     const QString &field, int top, int bottom)
{
	/* How far the page moves for a notch of the wheel. */
	constexpr int notchPixels = 120;
	constexpr int reportMs = 60000;
	/* Where the field is once two reports in a row agree (the page
	 * settled after a turn of the wheel); none while they don't. Above
	 * the page's top, the place is negative. */
	const auto settledAt = [&]() -> std::optional<int> {
		const int before = home.count("probe settings {");
		std::optional<int> last;
		for (int reports = before + 1; reports <= before + 10; ++reports) {
			if (!QTest::qWaitFor([&] { return home.count("probe settings {") >= reports; }, reportMs))
				return std::nullopt;
			const int y = home.lastProbe("settings").value(field).toArray().at(1).toInt();
			if (last == y)
				return y;
			last = y;
		}
		return std::nullopt;
	};
	for (int turn = 0; turn < 30; ++turn) {
		const std::optional<int> y = settledAt();
		if (!y)
			return false;
		if (*y >= top && *y <= bottom)
			return true;
		const int notches = 1 + std::abs(*y - (top + bottom) / 2) / notchPixels;
		if (!pointerTo(title, QJsonArray{over.x(), over.y()},
			       {"click", "--repeat", QString::number(notches), *y < top ? "4" : "5"}))
			return false;
	}
	return false;
}

bool callCardSettled(const ProgramHome &home, int timeoutMs)
{
	QJsonValue last;
	int seen = -1;
	return QTest::qWaitFor(
		[&] {
			const int reports = home.count(" probe call-card ");
			if (reports == seen)
				return false;
			const QJsonValue hangup = home.lastProbe("call-card").value("hangup");
			const bool same = hangup.isArray() && hangup == last;
			last = hangup;
			seen = reports;
			return same;
		},
		timeoutMs);
}

QPoint findInMainWindow(const ProgramHome &home, const QString &word)
{
	QRect box;
	readPicturesUntil([&home] { return home.takePicture(); },
			  [&](const QImage &shot) {
				  box = findShotWord(shot, word);
				  return box.isEmpty() ? QString() : word;
			  },
			  [](const QString &found) { return !found.isEmpty(); });
	return box.isEmpty() ? QPoint(-1, -1) : box.center();
}

bool onWindow(const QString &title, const QStringList &args)
{
	return QProcess::execute("xdotool", QStringList{"search", "--sync", "--onlyvisible", "--name",
							 '^' + title + '$'} + args) == 0;
}

bool keyInWindow(const QString &title, const QString &key)
{
	return QProcess::execute("xdotool", {"search", "--onlyvisible", "--name", '^' + title + '$',
					     "windowfocus", "--sync", "%1", "key", key}) == 0;
}
