// The diagnostics page over the real diagnostics object on the scripted
// core: the network test from its button to its summary, the call-quality
// test's number, progress, figures and error line, what the test tones
// say, the report button's words and its three outcomes, in English
// and French, at the window's smallest size; the logs' and the report's
// folders handed to the file manager, or shown to copy where none opens them.
#include "browser_stub.h"
#include "core_double.h"
#include "quick_texts.h"
#include "reader_tree.h"
#include "screen_test.h"

#include <QFileInfo>
#include <functional>
#include <QJsonArray>
#include <QUrl>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

class TestDiagPage : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void networkTestToItsSummary();
	void frenchWords();
	void qualityErrorWithoutLine();
	void qualityProgressAndFigures();
	void qualityCallsTheNumberTyped();
	void toneSaysWhatItDoes_data();
	void toneSaysWhatItDoes();
	void reportSavedOrFailed_data();
	void reportSavedOrFailed();
	void foldersOpenOrShowTheirPath_data();
	void foldersOpenOrShowTheirPath();
	void aFolderPathMovesNothing_data();
	void aFolderPathMovesNothing();
	void managedReportIsSent();
	void theReportsOutcomeShowsInView_data();
	void theReportsOutcomeShowsInView();
	void aNameIsLookedUpOnce();
	void hidingStopsTheMicrophone();
	void reopensAtItsTop();
	void smallestWindow();

private:
	QString shotDir() const { return qEnvironmentVariable("SHOTS_DIR"); }
	void shoot(const QString &name) const
	{
		if (!shotDir().isEmpty())
			window_->grabWindow().save(shotDir() + "/" + name + ".png");
	}
	/* Answers every check of a network test alike, then the lines. */
	void answerNetwork(const QJsonObject &outcome);
};

void TestDiagPage::init()
{
	ScreenTest::init();
	deliver("core.ready");
	/* Tall enough to show every section without scrolling; the smallest
	 * window is looked at in its own case. */
	QVERIFY(show("Window { width: 684; height: 1400; color: Theme.bg\n"
		     "  DiagnosticsPage { objectName: 'page'; anchors.fill: parent } }"));
}

void TestDiagPage::answerNetwork(const QJsonObject &outcome)
{
	int n = 0;
	for (const char *cmd : {"diag.dns", "diag.https", "diag.options", "diag.stun"})
		for (const QJsonObject &c : CoreDouble::commands())
			if (c.value("cmd").toString() == QLatin1String(cmd)) {
				const QString tag = QStringLiteral("t%1").arg(++n);
				answerCommand(c, {{"ok", true}, {"data", QJsonObject{{"tag", tag}}}});
				QJsonObject ev = outcome;
				ev.insert("tag", tag);
				deliver("diag.result", ev);
			}
	CoreDouble::answer("diag.lines", {{"ok", true}, {"data", QJsonObject{{"lines", QJsonArray{}}}}});
}

void TestDiagPage::networkTestToItsSummary()
{
	QQuickItem *net = item("netButton");
	QCOMPARE(net->property("text").toString(), QString("Test the network"));
	click(net);
	QCOMPARE(countOf("diag.stun"), 2);
	QCOMPARE(net->property("text").toString(), QString("Testing…"));
	QVERIFY(!net->isEnabled());
	shoot("diag-running");

	answerNetwork({{"ok", true}, {"public", "198.51.100.7:5000"}, {"nat", false}});
	QVERIFY(net->isEnabled());
	QCOMPARE(textOf("networkSummary"), QString("All 2 checks passed"));
	const QJsonObject probed = probe(item("page"), "diag-buttons");
	QCOMPARE(probed.value("steps").toInt(), 2);
	QCOMPARE(probed.value("summary").toString(), QString("All 2 checks passed"));
	shoot("diag-ok");

	/* A STUN server that never answers tested nothing: no warning. */
	click(net);
	answerNetwork({{"ok", false}, {"error", "timeout"}});
	QCOMPARE(textOf("networkSummary"), QString("No problem found, 2 checks not made"));
	QCOMPARE(textOf("stepAdvice"),
		 QString("No answer from the STUN server stun.l.google.com:19302: the public address wasn't tested."));
	QCOMPARE(item("stepAdvice")->property("color").value<QColor>(),
		 QColor(theme_->property("tokens").toMap().value("textSecondary").toString()));
	shoot("diag-untested");

	click(net);
	answerNetwork({{"ok", true}, {"public", "198.51.100.7:5000"}, {"nat", true}, {"port_kept", false}});
	QCOMPARE(textOf("networkSummary"), QString("Works, with 1 warning"));
	QCOMPARE(item("stepAdvice")->property("color").value<QColor>(),
		 QColor(theme_->property("tokens").toMap().value("warning").toString()));
}

void TestDiagPage::frenchWords()
{
	core_->setLanguageMode("fr");
	QCOMPARE(item("netButton")->property("text").toString(), QString("Tester le réseau"));
	QCOMPARE(item("reportButton")->property("text").toString(), QString("Enregistrer un rapport (ZIP)"));
	/* The French texts put no space before ";". */
	QVERIFY2(visibleTexts(item("page")).contains("Parlez pour voir le niveau du micro; faites jouer une "
						     "tonalité sur le haut-parleur ou la sonnerie."),
		 qPrintable(visibleTexts(item("page")).join('\n')));
	click(item("netButton"));
	answerNetwork({{"ok", true}, {"public", "198.51.100.7:5000"}, {"nat", true}, {"port_kept", false}});
	QCOMPARE(textOf("networkSummary"), QString("Fonctionne, avec 1 avertissement"));
	/* Each step's mark reads as its result, in words. */
	screenReaderStarts();
	QStringList marks;
	const std::function<void(QQuickItem *)> read = [&](QQuickItem *from) {
		for (QQuickItem *child : from->childItems()) {
			if (child->isVisible() && child->objectName() == QLatin1String("stepMark"))
				marks << QAccessible::queryAccessibleInterface(child)->text(QAccessible::Name);
			read(child);
		}
	};
	read(item("page"));
	marks.sort();
	QCOMPARE(marks, (QStringList{"Avertissement", "Réussi"}));
	QCOMPARE(textOf("stepAdvice"), QString("Le routeur change les ports (NAT symétrique)\u00a0: le son peut passer dans un seul sens sur certains appels."));
	shoot("diag-fr");
}

void TestDiagPage::qualityErrorWithoutLine()
{
	click(item("qualityButton"));
	QCOMPARE(countOf("diag.call_test"), 0);
	QCOMPARE(textOf("qualityError"), QString("The test call couldn't be placed."));
	QVERIFY(item("qualityError")->isVisible());
	QVERIFY(!item("figures")->isVisible());
}

/* The test's progress, then its figures as they are measured: none
 * before a packet came back (not the zeros the core starts from, which
 * read as the last test's); the round trip as the core gives it, 0 ms
 * included, and "–" with a word on what the verdict rests on while the
 * core has none; a second test starts with none. */
void TestDiagPage::qualityProgressAndFigures()
{
	addLine("a");
	const QStringList labels{"Verdict", "MOS (1–5)", "Round trip", "Packet loss", "Jitter", "Codec"};
	const auto figures = [&labels](const QStringList &values) {
		QStringList shown;
		for (qsizetype i = 0; i < labels.size(); ++i)
			shown << values.value(i) << labels[i];
		return shown;
	};
	const QString basis = "The round trip couldn't be measured: the verdict counts only the loss and the jitter.";
	QVERIFY(item("qualityBasis"));
	const QJsonObject zeros{{"tag", "q1"}, {"phase", "running"}, {"seconds", 0}, {"codec", "opus"},
				{"rx_packets", 0}, {"loss_pct", 0.0}, {"mos", 4.41}, {"r", 93.2},
				{"verdict", "excellent"}};
	for (int test = 1; test <= 2; ++test) {
		click(item("qualityButton"));
		QCOMPARE(countOf("diag.call_test"), test);
		QVERIFY(!item("figures")->isVisible());
		const QString tag = QStringLiteral("q%1").arg(test);
		CoreDouble::answer("diag.call_test",
				   {{"ok", true}, {"data", QJsonObject{{"tag", tag}, {"call", "dt" + tag}}}});
		deliver("diag.call_test", {{"tag", tag}, {"phase", "calling"}});
		QCOMPARE(textOf("qualityPhase"), QString("Calling…"));
		QJsonObject running = zeros;
		running.insert("tag", tag);
		deliver("diag.call_test", running);
		QCOMPARE(textOf("qualityPhase"), QString("Measuring…"));
		QVERIFY(item("figures")->isVisible());
		QCOMPARE(visibleTexts(item("figures")), figures({"–", "–", "–", "–", "–", "opus"}));
		QVERIFY(!item("qualityBasis")->isVisible());

		running.insert("seconds", 4);
		running.insert("rx_packets", 200);
		running.insert("loss_pct", 1.5);
		running.insert("jitter_ms", 2.43);
		running.insert("mos", 4.06);
		running.insert("verdict", "good");
		deliver("diag.call_test", running);
		QCOMPARE(visibleTexts(item("figures")), figures({"Good", "4.1", "–", "1.5 %", "2.4 ms", "opus"}));
		QVERIFY(item("qualityBasis")->isVisible());
		QCOMPARE(textOf("qualityBasis"), basis);
		shoot("diag-measuring");

		/* Measured on a short path: 0 ms is a figure, not a gap. */
		deliver("diag.result", {{"tag", tag}, {"test", "call_test"}, {"ok", true}, {"mos", 4.06},
					{"verdict", "good"}, {"rtt_ms", 0}, {"loss_pct", 1.5}, {"rx_packets", 480},
					{"jitter_ms", 3.25}, {"codec", "opus"}});
		QCOMPARE(visibleTexts(item("figures")), figures({"Good", "4.1", "0 ms", "1.5 %", "3.3 ms", "opus"}));
		QVERIFY(!item("qualityBasis")->isVisible());
		QVERIFY(!item("qualityError")->isVisible());
	}
}

/* A number typed into "Echo test number" and "Test call quality" clicked
 * at once: the test calls the number the field shows, before the core's
 * settings say it, and the field keeps showing it. */
void TestDiagPage::qualityCallsTheNumberTyped()
{
	addLine("a");
	QQuickItem *field = item("echoField");
	QCOMPARE(field->property("text").toString(), QString("svstd_echotest"));
	click(field);
	QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
	type("102");
	click(item("qualityButton"));
	QCOMPARE(countOf("diag.call_test"), 1);
	QCOMPARE(argsOf("diag.call_test").value("to").toString(), QString("102"));
	QCOMPARE(field->property("text").toString(), QString("102"));
	QCOMPARE(argsOf("settings.set").value("value").toString(), QString("102"));
}

void TestDiagPage::toneSaysWhatItDoes_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("button");
	QTest::addColumn<QString>("target");
	QTest::addColumn<bool>("plays");
	QTest::addColumn<QString>("playing");
	QTest::addColumn<QString>("after");
	QTest::newRow("speaker") << "en" << "speakerTest" << "player" << true << "Playing a tone on the speaker…"
				 << "The tone played on the speaker. Not heard? Choose another speaker in Settings › Audio.";
	QTest::newRow("ring device that can't play")
		<< "en" << "ringTest" << "alert" << false << "Playing a tone on the ring device…"
		<< "The ring device can't play the tone. Check the device in Settings › Audio.";
	QTest::newRow("ring device, in French")
		<< "fr" << "ringTest" << "alert" << true << "Une tonalité joue sur la sonnerie…"
		<< "La tonalité a joué sur la sonnerie. Rien entendu? Choisissez une autre sonnerie dans Réglages › Audio.";
	QTest::newRow("speaker that can't play, in French")
		<< "fr" << "speakerTest" << "player" << false << "Une tonalité joue sur le haut-parleur…"
		<< "Le haut-parleur ne peut pas faire jouer la tonalité. Vérifiez le périphérique dans Réglages › Audio.";
}

/* "Test the speaker" and "Test the ring device" say what they do: the
 * tone playing, then that it played and what to do when it wasn't heard,
 * or that the device can't play it. */
void TestDiagPage::toneSaysWhatItDoes()
{
	QFETCH(QString, language);
	QFETCH(QString, button);
	QFETCH(QString, target);
	QFETCH(bool, plays);
	QFETCH(QString, playing);
	QFETCH(QString, after);
	core_->setLanguageMode(language);
	QQuickItem *line = item("toneLine");
	QVERIFY(line);
	QVERIFY(!line->isVisible());

	click(item(button));
	QCOMPARE(argsOf("diag.tone"), (QJsonObject{{"target", target}, {"seconds", 2}}));
	QVERIFY(line->isVisible());
	QCOMPARE(textOf("toneLine"), playing);
	QCOMPARE(line->property("color").value<QColor>(), themeColor("textSecondary"));
	if (plays) {
		CoreDouble::answer("diag.tone", {{"ok", true}});
		QCOMPARE(textOf("toneLine"), playing);
		deliver("diag.tone", {{"done", true}});
	} else {
		CoreDouble::answer("diag.tone", {{"ok", false}, {"error", "device_error"}});
	}
	QCOMPARE(textOf("toneLine"), after);
	QCOMPARE(line->property("color").value<QColor>(), themeColor(plays ? "textSecondary" : "danger"));
	shoot("diag-tone-" + button + "-" + language);
}

void TestDiagPage::reportSavedOrFailed_data()
{
	QTest::addColumn<bool>("written");
	QTest::newRow("saved") << true;
	QTest::newRow("folder can't be written") << false;
}

void TestDiagPage::reportSavedOrFailed()
{
	QFETCH(bool, written);
	QQuickItem *report = item("reportButton");
	QCOMPARE(report->property("text").toString(), QString("Save a report (ZIP)"));
	click(item("note"));
	type("No sound");
	click(report);
	QVERIFY(!report->isEnabled());
	const QString zip = argsOf("diag.report").value("zip").toString();
	QVERIFY(QRegularExpression("svilo-rapport-\\d{8}-\\d{4}\\.zip$").match(zip).hasMatch());
	QCOMPARE(argsOf("diag.report").value("info").toObject().value("note").toString(), QString("No sound"));
	CoreDouble::answer("diag.report", written ? QJsonObject{{"ok", true}, {"data", QJsonObject{{"files", 1}}}}
						  : QJsonObject{{"ok", false}, {"error", "write_failed"}});
	QVERIFY(report->isEnabled());
	QCOMPARE(item("savedLine")->isVisible(), written);
	QCOMPARE(item("failedLine")->isVisible(), !written);
	QVERIFY(!item("saveInstead")->isVisible());
	if (written)
		QCOMPARE(textOf("savedPath"), "Report saved: " + zip);
	/* The description stays for another try. */
	QCOMPARE(item("note")->property("text").toString(), QString("No sound"));
	shoot(written ? "diag-saved" : "diag-failed");
}

void TestDiagPage::foldersOpenOrShowTheirPath_data()
{
	QTest::addColumn<int>("exitCode");
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("prompt");
	const QString en = "No program opened the folder. Copy its path and open it in your file manager:";
	QTest::newRow("a file manager opens them") << 0 << "en" << en;
	QTest::newRow("none") << 3 << "en" << en;
	QTest::newRow("none, in French")
		<< 3 << "fr"
		<< QString("Aucun programme n’a ouvert le dossier. Copiez son chemin et ouvrez-le dans votre "
			   "gestionnaire de fichiers\u00a0:");
}

/* "Open the logs folder" and, once a report is saved, "Open the folder"
 * hand the folder to the file manager; where none opens it, its path
 * shows in a dialog, to copy. */
void TestDiagPage::foldersOpenOrShowTheirPath()
{
	QFETCH(int, exitCode);
	QFETCH(QString, language);
	QFETCH(QString, prompt);
	core_->setLanguageMode(language);
	BrowserStub fileManager(exitCode);
	const auto opened = [&](int n) {
		return fileManager.opened().size() > n ? QUrl(fileManager.opened().at(n)).toLocalFile()
						      : QString();
	};
	QObject *dialog = window_->findChild<QObject *>("folderDialog");
	QVERIFY(dialog);
	const auto shows = [&] { return dialog->property("opened").toBool(); };

	click(item("openLogs"));
	QTRY_COMPARE(fileManager.opened().size(), 1);
	QVERIFY(opened(0).endsWith("/logs"));
	if (exitCode == 0) {
		QTRY_VERIFY(fileManager.allEnded());
		QVERIFY(!shows());
	} else {
		QTRY_VERIFY(shows());
		QQuickItem *path = item("folderFallback");
		QCOMPARE(textOf("linkFallbackText", path), prompt);
		QCOMPARE(textOf("linkField", path), opened(0));
		click(item("copyLink", path));
		QCOMPARE(core_->clipboardText(), opened(0));
		click(item("folderClose"));
		QTRY_VERIFY(!shows());
	}

	click(item("reportButton"));
	const QString zip = argsOf("diag.report").value("zip").toString();
	CoreDouble::answer("diag.report", QJsonObject{{"ok", true}, {"data", QJsonObject{{"files", 1}}}});
	click(item("openFolder"));
	QTRY_COMPARE(fileManager.opened().size(), 2);
	QCOMPARE(opened(1), QFileInfo(zip).absolutePath());
	if (exitCode == 0) {
		QTRY_VERIFY(fileManager.allEnded());
		QVERIFY(!shows());
		return;
	}
	/* The path of the folder that did not open this time. */
	QTRY_VERIFY(shows());
	QCOMPARE(textOf("linkField", item("folderFallback")), opened(1));
	shoot("diag-folder-" + language);
}

void TestDiagPage::aFolderPathMovesNothing_data()
{
	QTest::addColumn<QString>("language");
	QTest::addColumn<QString>("mode");
	QTest::newRow("English, light") << "en" << "light";
	QTest::newRow("French, dark") << "fr" << "dark";
}

/* At the smallest window, the page scrolled to the report: a folder that
 * no program opened shows its path, and the report's field and button,
 * and the button that was clicked, stay where the pointer found them. */
void TestDiagPage::aFolderPathMovesNothing()
{
	QFETCH(QString, language);
	QFETCH(QString, mode);
	core_->setLanguageMode(language);
	theme_->setMode(mode);
	window_->resize(684, 560);
	QTRY_COMPARE(item("page")->height(), 560.0);
	BrowserStub fileManager(3);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	/* The keys on the report's button bring it into the window. */
	item("reportButton")->forceActiveFocus(Qt::TabFocusReason);
	QTRY_VERIFY(window_->contentItem()->boundingRect().contains(centreOf(item("reportButton"))));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const auto places = [this] {
		QStringList at;
		for (const char *name : {"openLogs", "note", "reportButton"}) {
			const QPointF p = item(name)->mapToScene({0, 0});
			at << QStringLiteral("%1 %2,%3").arg(name).arg(p.x()).arg(p.y());
		}
		return at;
	};
	const QStringList before = places();
	for (const char *name : {"openLogs", "reportButton"})
		QVERIFY2(window_->contentItem()->boundingRect().contains(centreOf(item(name))),
			 qPrintable(before.join('\n')));
	click(item("openLogs"));
	QTRY_VERIFY(item("linkField") && item("linkField")->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(places(), before);
	/* The path shows whole, wherever the page is scrolled. */
	for (const char *name : {"linkFallbackText", "linkField", "copyLink"}) {
		const QQuickItem *part = item(name);
		QVERIFY2(QRectF(0, 0, 684, 560).contains(part->mapRectToScene(part->boundingRect())), name);
	}
	shoot("diag-logs-path-" + language + "-" + mode);
}

void TestDiagPage::managedReportIsSent()
{
	core_->chooseManaged();
	deliver("prov.state", {{"state", "active"}});
	QQuickItem *report = item("reportButton");
	QCOMPARE(report->property("text").toString(), QString("Send a report to support"));
	click(report);
	CoreDouble::answer("diag.report", {{"ok", true}, {"data", QJsonObject{{"files", 1}}}});
	CoreDouble::answer("prov.report", {{"ok", true}});
	deliver("prov.report", {{"tag", "support"}, {"ok", false}});
	QVERIFY(item("failedLine")->isVisible());
	/* The way out after a failed upload: the same report, saved. */
	QQuickItem *save = item("saveInstead");
	QVERIFY(save->isVisible());
	click(save);
	QVERIFY(argsOf("diag.report").contains("zip"));
	CoreDouble::answer("diag.report", {{"ok", true}, {"data", QJsonObject{{"files", 1}}}});
	QVERIFY(item("savedLine")->isVisible());

	click(report);
	CoreDouble::answer("diag.report", {{"ok", true}, {"data", QJsonObject{{"files", 1}}}});
	CoreDouble::answer("prov.report", {{"ok", true}});
	deliver("prov.report", {{"tag", "support"}, {"ok", true}, {"ref", "SV-2041"}});
	QVERIFY(item("sentLine")->isVisible());
	QCOMPARE(textOf("reference"), QString("SV-2041"));
	QCOMPARE(probe(item("page"), "diag-buttons").value("reportRef").toString(), QString("SV-2041"));
	shoot("diag-sent");
}

/* The page as the main window shows it at 1040 x 680, scrolled to its
 * end to reach the report's button: what came of the report shows whole
 * in the window, not below its fold. */
void TestDiagPage::theReportsOutcomeShowsInView_data()
{
	QTest::addColumn<QString>("outcome");
	QTest::newRow("sent") << "sentLine";
	QTest::newRow("failed") << "saveInstead";
	QTest::newRow("saved") << "savedLine";
}

void TestDiagPage::theReportsOutcomeShowsInView()
{
	QFETCH(QString, outcome);
	const bool sent = outcome != "savedLine";
	if (sent) {
		core_->chooseManaged();
		deliver("prov.state", {{"state", "active"}});
	}
	window_->resize(964, 680);
	QTRY_COMPARE(window_->contentItem()->height(), 680.0);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	auto *flick = item("scroller")->property("contentItem").value<QQuickItem *>();
	QVERIFY(flick);
	const qreal end = flick->property("contentHeight").toReal() - flick->height();
	QVERIFY(end > 0);
	flick->setProperty("contentY", end);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const auto inWindow = [this](const QQuickItem *part) {
		return QRectF(0, 0, 964, 680).contains(part->mapRectToScene(part->boundingRect()));
	};
	QQuickItem *report = item("reportButton");
	QVERIFY(inWindow(report));
	click(report);
	CoreDouble::answer("diag.report", {{"ok", true}, {"data", QJsonObject{{"files", 1}}}});
	if (sent) {
		CoreDouble::answer("prov.report", {{"ok", true}});
		deliver("prov.report", {{"tag", "support"}, {"ok", outcome == "sentLine"}, {"ref", "REP-3"}});
	}
	QQuickItem *shown = item(outcome.toUtf8().constData());
	QTRY_VERIFY(shown->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QTRY_VERIFY2(inWindow(shown), qPrintable(QStringLiteral("%1 at %2 of 680")
							 .arg(outcome)
							 .arg(shown->mapToScene({0, shown->height()}).y())));
	shoot("diag-report-in-view-" + outcome);
}

/* The phone system and the provisioning server on one host (the local
 * service and its SIP server on loopback): the page names its look-up
 * once. */
void TestDiagPage::aNameIsLookedUpOnce()
{
	core_->chooseManaged();
	deliver("prov.state", {{"state", "active"}});
	const QString host = QUrl(core_->provUrl()).host();
	QVERIFY(!host.isEmpty());
	listAccounts({QJsonObject{{"id", "a"}, {"aor", "sip:alice@" + host + ":5060"}, {"label", "Alice"}}});
	click(item("netButton"));
	QCOMPARE(argsOf("diag.dns").value("host").toString(), host);
	answerNetwork({{"ok", true}, {"addresses", QJsonArray{"127.0.0.1"}}, {"ms", 3}});
	const QString lookup = "Name lookup: " + host;
	QCOMPARE(visibleTexts(item("page")).count(lookup), 1);
	QVERIFY(visibleTexts(item("page")).contains("Provisioning server (HTTPS)"));
}

void TestDiagPage::hidingStopsTheMicrophone()
{
	click(item("micButton"));
	CoreDouble::answer("diag.mic_start", {{"ok", true}});
	QCOMPARE(item("micButton")->property("text").toString(), QString("Stop"));
	deliver("diag.mic_level", {{"rms_db", -30.0}, {"peak_db", -20.0}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	item("page")->setVisible(false);
	QCOMPARE(countOf("diag.mic_stop"), 1);
	item("page")->setVisible(true);
	QCOMPARE(countOf("diag.mic_start"), 1);
}

/* Opened again, the page shows its top (the network test's button in
 * view), however far down it was left. */
void TestDiagPage::reopensAtItsTop()
{
	window_->resize(684, 560);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QQuickItem *net = item("netButton");
	const auto inView = [&] {
		const QRectF box = net->mapRectToScene(net->boundingRect());
		return box.top() >= 0 && box.bottom() <= window_->height();
	};
	QVERIFY(inView());
	/* Left at its end. */
	auto *view = item("scroller")->property("contentItem").value<QQuickItem *>();
	QVERIFY(view);
	view->setProperty("contentY", view->property("contentHeight").toReal() - view->height());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(!inView());

	item("page")->setVisible(false);
	item("page")->setVisible(true);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(inView());
	QVERIFY(visibleTexts(item("page")).contains("Diagnostics"));
}

void TestDiagPage::smallestWindow()
{
	/* The main window at its smallest leaves the page 684 x 560. */
	window_->resize(684, 560);
	theme_->setMode("dark");
	core_->setLanguageMode("fr");
	click(item("netButton"));
	answerNetwork({{"ok", false}, {"error", "timeout"}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	for (const char *name : {"netButton", "qualityButton", "micButton"}) {
		const QQuickItem *button = item(name);
		const QRectF box = button->mapRectToScene(button->boundingRect());
		QVERIFY2(box.right() <= 684, name);
	}
	shoot("diag-small-fr");
}

QTEST_MAIN(TestDiagPage)
#include "tst_diagpage.moc"
