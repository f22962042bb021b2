// The history page of the real program, as a person sees it: the program on
// an X server of its own (Xvfb) inside a private session bus, its manual
// line registered at a sipp server that answers calls, and six calls of
// today in its history, two of them missed, one with a contact. What the
// list draws is read from pictures of the window (OCR), never from the
// list's model: the missed calls alone under one day header, nothing
// callable where the others were, then all of them again; a call back from
// a row's button adds one row under the same header, once the pointer has
// left the list: the call ends with the pointer on another row's call
// button, and a click there calls that row; a visit to another page and
// back draws the same. Clicks are real X events where the probe reports
// the controls.
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "program_sip.h"
#include "shot_text.h"
#include "sipp.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
const QString title = QStringLiteral("Sulvan Ilo");

struct Call {
	const char *name, *number, *dir;
	bool missed;
	int duration;
};
/* Newest first, a minute apart. */
const Call calls[] = {
	{"Fred Hall", "5145550106", "in", false, 95},
	{"Eve Gray", "5145550105", "in", true, 0},
	{"Dana Fox", "5145550104", "out", false, 0},
	{"Carl Dion", "5145550103", "in", true, 0},
	{"Bob Roy", "5145550102", "out", false, 42},
	{"Ann Lee", "5145550101", "out", false, 61},
};

/* The history file of this computer with the calls, as the program keeps
 * it; they all ended within the last hour of today (or since midnight). */
bool writeHistory(const ProgramHome &home)
{
	const QDateTime now = QDateTime::currentDateTime();
	const qint64 sinceMidnight = QDateTime(now.date(), QTime(0, 0)).secsTo(now);
	const qint64 step = qMin<qint64>(60, sinceMidnight / 8);
	QJsonArray rows;
	qint64 at = now.toSecsSinceEpoch() - step;
	for (const Call &c : calls) {
		rows.append(QJsonObject{{"id", QStringLiteral("seed-%1:%2").arg(c.number).arg(at)},
					{"number", c.number},
					{"name", c.name},
					{"dir", c.dir},
					{"missed", c.missed},
					{"answered", c.duration > 0},
					{"code", c.duration > 0 || c.missed ? 0 : 408},
					{"started", at},
					{"duration", c.duration}});
		at -= step;
	}
	const QString dir = home.logs() + "/..";
	QFile file(dir + "/history.json");
	return QDir().mkpath(dir) && file.open(QIODevice::WriteOnly) &&
	       file.write(QJsonDocument(rows).toJson()) > 0;
}

/* The history row of that title in the page's last report. */
QJsonObject rowOf(const ProgramHome &home, const QString &name)
{
	for (const QJsonValue &r : home.lastProbe("history").value("rows").toArray())
		if (r.toObject().value("title").toString() == name)
			return r.toObject();
	return {};
}

/* The part of the window where the list draws the rows' day headers and
 * names: under the chips, left of the rows' times and buttons. */
QRect listPart(const ProgramHome &home)
{
	const QJsonObject page = home.lastProbe("history");
	const QJsonArray chip = page.value("all").toArray();
	const QJsonArray rows = page.value("rows").toArray();
	const QJsonArray call = rows.isEmpty() ? QJsonArray() : rows[0].toObject().value("call").toArray();
	if (chip.size() != 2 || call.size() != 2)
		return {};
	/* The list's left edge is the chip's, half a chip left of its
	 * centre: the names and day headers start further right. */
	const int left = chip[0].toInt() - 14;
	const int top = chip[1].toInt() + 16;
	return QRect(left, top, call[0].toInt() - 30 - left, 2000);
}

/* The day headers and names that the text read shows, in their order:
 * "Today" and each call's name as often as it is read (OCR may join the
 * words of a name, and reads a line at a time, top to bottom). */
QStringList namesRead(const QString &text)
{
	const QString squeezed = text.toLower().remove(' ');
	QList<std::pair<qsizetype, QString>> found;
	QStringList words{"Today"};
	for (const Call &c : calls)
		words << c.name;
	for (const QString &w : words) {
		const QString key = w.toLower().remove(' ');
		for (qsizetype at = squeezed.indexOf(key); at >= 0; at = squeezed.indexOf(key, at + 1))
			found.append({at, w});
	}
	std::sort(found.begin(), found.end());
	QStringList out;
	for (const auto &f : found)
		out << f.second;
	return out;
}

/* Pictures of the window until the list draws exactly the expected day
 * headers and names, for up to a minute; what the last one drew. */
QStringList drawnUntil(const ProgramHome &home, const QStringList &expected)
{
	const QRect part = listPart(home);
	if (part.isEmpty())
		return {"<no list>"};
	const QString text = readPicturesUntil(
		[&home] { return home.takePicture(); },
		[&part](const QImage &shot) { return readShotText(shot, part.intersected(shot.rect())); },
		[&expected](const QString &read) { return namesRead(read) == expected; });
	return namesRead(text);
}

/* The numbers the program dialled, in order, from its log. */
QStringList dialled(const ProgramHome &home)
{
	QStringList out;
	static const QRegularExpression dial(QStringLiteral("dial (\\S+) on "));
	for (const QString &line : home.log()) {
		const QRegularExpressionMatch m = dial.match(line);
		if (m.hasMatch())
			out << m.captured(1);
	}
	return out;
}

} // namespace

class TestHistoryIntegration : public QObject
{
	Q_OBJECT

private slots:
	void drawsWhatItLists();
};

void TestHistoryIntegration::drawsWhatItLists()
{
	Sipp server("proxy_line.xml", free_udp_port(),
		    {"-set", "invite", "answer", "-mp", std::to_string(free_udp_port())});
	QVERIFY(server.running());
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	ProgramHome home;
	QVERIFY(writeHistory(home));
	std::optional<Program> program;
	QVERIFY(startedWithLine(home, program, {"alice", "alice-secret"},
				"sip:127.0.0.1:" + std::to_string(server.port()), startMs));

	/* Bob Roy is a contact of the user's: a new call of his number
	 * carries his name. */
	QVERIFY(home.runCommand(
		R"(core contacts.save {"contact":{"first_name":"Bob","last_name":"Roy","phones":[{"type":"work","number":"5145550102"}]}})"));

	/* 1. The history page: the six calls under one header. */
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("people-nav").value("history").isArray(), stepMs);
	QVERIFY(clickInWindow(title, home.lastProbe("people-nav").value("history")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("history").value("rows").toArray().size(), 6, stepMs);
	const QStringList all{"Today", "Fred Hall", "Eve Gray", "Dana Fox", "Carl Dion", "Bob Roy",
			      "Ann Lee"};
	QCOMPARE(drawnUntil(home, all), all);
	const QJsonValue annCall = rowOf(home, "Ann Lee").value("call");
	QVERIFY(annCall.isArray());

	/* 2. The missed calls alone; where Ann Lee's call button was, nothing
	 * to click. */
	QVERIFY(clickInWindow(title, home.lastProbe("history").value("missed")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("history").value("missedOnly").toBool(), stepMs);
	const QStringList missed{"Today", "Eve Gray", "Carl Dion"};
	QCOMPARE(drawnUntil(home, missed), missed);
	QVERIFY(clickInWindow(title, annCall));

	/* 3. All of them again; Bob Roy called back from his row, sipp
	 * answers. The only call placed is that one. */
	QVERIFY(clickInWindow(title, home.lastProbe("history").value("all")));
	QTRY_VERIFY_WITH_TIMEOUT(!home.lastProbe("history").value("missedOnly").toBool(), stepMs);
	QCOMPARE(drawnUntil(home, all), all);
	QVERIFY(clickInWindow(title, rowOf(home, "Bob Roy").value("call")));
	const auto established = [&home] {
		return home.lastProbe("calls-panel").value("established").toInt() > 0 ||
		       home.lastProbe("calls-panel").value("established").toBool();
	};
	QTRY_VERIFY_WITH_TIMEOUT(established(), stepMs);
	QCOMPARE(dialled(home), QStringList{"5145550102"});
	QVERIFY(callCardSettled(home, stepMs));
	/* The call ends (from the core, not a click) while the pointer rests
	 * on Ann Lee's call button: her row stays under it, and a click there
	 * calls her, no one else; the list draws what it drew. */
	const QJsonValue annAt = rowOf(home, "Ann Lee").value("call");
	QVERIFY(pointInWindow(title, annAt));
	const QString call = home.lastProbe("call-card").value("call").toString();
	QVERIFY(home.runCommand(QStringLiteral("core call.hangup {\"call\":\"%1\"}").arg(call)));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("after-call").value("number").toString(), QString("5145550102"),
				  stepMs);
	QVERIFY(clickInWindow(title, annAt));
	QTRY_COMPARE_WITH_TIMEOUT(dialled(home), (QStringList{"5145550102", "5145550101"}), stepMs);
	QCOMPARE(drawnUntil(home, all), all);
	/* Hung up from the card: the pointer has left the list, which lists
	 * both calls now (a number with no name draws none). */
	QTRY_VERIFY_WITH_TIMEOUT(established(), stepMs);
	QVERIFY(callCardSettled(home, stepMs));
	QVERIFY(clickInWindow(title, home.lastProbe("call-card").value("hangup")));
	QTRY_COMPARE_WITH_TIMEOUT(home.lastProbe("history").value("rows").toArray().size(), 8, stepMs);
	QStringList called = all;
	called.insert(1, "Bob Roy");
	QCOMPARE(drawnUntil(home, called), called);

	/* 4. Another page and back. */
	QVERIFY(clickInWindow(title, home.lastProbe("people-nav").value("contacts")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("contacts-page").value("rows").isDouble(), stepMs);
	QVERIFY(clickInWindow(title, home.lastProbe("people-nav").value("history")));
	QCOMPARE(drawnUntil(home, called), called);
	QCOMPARE(dialled(home), (QStringList{"5145550102", "5145550101"}));
}

QTEST_GUILESS_MAIN(TestHistoryIntegration)
#include "tst_history_itest.moc"
