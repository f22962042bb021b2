// The settings page in the real program on an X server of its own: the
// person opens Settings from the rail, picks the dark theme and then
// French with the mouse and the keyboard (real X input through xdotool),
// and the whole window changes at once; pictures of the window are read
// back (colours and words) at each step.
#include "desktop_services.h"
#include "program_run.h"
#include "program_screen.h"
#include "shot_text.h"

#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QtTest>

namespace {

constexpr int startMs = 60000;
constexpr int stepMs = 30000;
/* The rail: 76 pixels along the left edge; the page begins after it. */
constexpr int railWidth = 76;

/* Runs xdotool with these arguments; its output. */
QString xdotool(const QStringList &args)
{
	QProcess p;
	p.start("xdotool", args);
	if (!p.waitForFinished(20000) || p.exitCode() != 0)
		qWarning() << "xdotool" << args << p.readAllStandardError();
	return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

/* A left click at a probe's window position in the window. */
bool clickAt(const QString &window, const QJsonValue &pos)
{
	const QJsonArray at = pos.toArray();
	if (at.size() != 2)
		return false;
	xdotool({"mousemove", "--window", window, QString::number(at[0].toInt()),
		 QString::number(at[1].toInt()), "click", "1"});
	return true;
}

QImage picture(const ProgramHome &home)
{
	return QImage(home.takePicture());
}

/* The text without its accents, as OCR may read it either way. */
QString plain(const QString &text)
{
	QString out;
	for (const QChar c : text.normalized(QString::NormalizationForm_D))
		if (c.category() != QChar::Mark_NonSpacing)
			out += c;
	return out;
}

/* The words that the page shows on the first screenful (right of the
 * rail), without accents. */
QString pageWords(const QImage &shot)
{
	return plain(readShotText(shot, QRect(railWidth, 0, shot.width() - railWidth, shot.height())));
}

} // namespace

class TestSettingsFlow : public QObject
{
	Q_OBJECT

private slots:
	void darkThemeAndFrenchAtOnce();
};

void TestSettingsFlow::darkThemeAndFrenchAtOnce()
{
	DesktopServices desktop;
	QVERIFY(desktop.ready());
	QVERIFY(desktop.tell("scheme 2"));
	ProgramHome home;
	home.setVariable("LANG", "en_CA.UTF-8");
	Program program(home, {});
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe first-frame") == 1, startMs);
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe sms {") > 0, startMs);
	const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Sulvan Ilo$"})
				       .section('\n', 0, 0);
	QVERIFY(!window.isEmpty());

	/* Settings from the rail. */
	QVERIFY(clickAt(window, home.lastProbe("sms").value("settingsNav")));
	QTRY_VERIFY_WITH_TIMEOUT(home.count("probe settings {") > 0, stepMs);
	/* The page as drawn: pictures until one shows it (the probe may
	 * report it before its frame). */
	QImage shot;
	const auto settings = [](const QString &text) {
		return text.contains("Settings") && text.contains("Lines");
	};
	QString words = readPicturesUntil([&home] { return home.takePicture(); },
					  [&shot](const QImage &taken) {
						  shot = taken;
						  return pageWords(shot);
					  },
					  settings);
	QVERIFY2(settings(words), qPrintable(words));
	const QColor lightPage = shot.pixelColor(railWidth + 8, shot.height() / 2);
	QVERIFY2(lightPage.lightness() > 200, qPrintable(lightPage.name()));

	/* The theme: the chooser opened with a click, Dark picked with the
	 * keys (System, Light, Dark). */
	QVERIFY(clickAt(window, home.lastProbe("settings").value("theme")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("settings").value("themeOpen").toBool(), stepMs);
	xdotool({"key", "--window", window, "Down", "Down", "Return"});
	QTRY_VERIFY_WITH_TIMEOUT(picture(home).pixelColor(railWidth + 8, 300).lightness() < 60, stepMs);

	/* The language: from "System language" up to Français. */
	QVERIFY(clickAt(window, home.lastProbe("settings").value("language")));
	QTRY_VERIFY_WITH_TIMEOUT(home.lastProbe("settings").value("languageOpen").toBool(), stepMs);
	xdotool({"key", "--window", window, "Up", "Up", "Return"});
	const auto french = [](const QString &text) {
		return text.contains("Reglages") && text.contains("Lignes") && text.contains("Langue") &&
		       text.contains("Sombre");
	};
	words = readPicturesUntil([&home] { return home.takePicture(); },
				  [&shot](const QImage &taken) {
					  shot = taken;
					  return pageWords(shot);
				  },
				  french);
	QVERIFY2(french(words), qPrintable(words));
	/* Every part of the window: the page and the rail in the dark set,
	 * the rail's words in French (read until a picture shows them). */
	QVERIFY(shot.pixelColor(railWidth + 8, shot.height() / 2).lightness() < 60);
	const auto frenchRail = [](const QString &text) {
		return text.contains("Clavier") || text.contains("Param");
	};
	const QString rail = readPicturesUntil(
		[&home] { return home.takePicture(); },
		[](const QImage &taken) {
			return readShotText(taken, QRect(0, 0, railWidth, taken.height()));
		},
		frenchRail);
	QVERIFY2(frenchRail(rail), qPrintable(rail));
}

QTEST_MAIN(TestSettingsFlow)
#include "tst_settings_flow_itest.moc"
