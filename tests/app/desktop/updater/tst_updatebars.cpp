// The update bars and the release-notes dialog offscreen over the real
// bridge and a real Updater pointed at the local service: the offer with
// its notes, the download's progress, the restart held during a call, a
// mandatory release, the browser's download when the program can't
// install itself, the failures the bar reports and those it doesn't, the
// updated bar's two buttons, and the dialog's releases, dates and empty
// list, in English and French. Clicks land where the probe reports put
// the buttons.
#include "browser_stub.h"
#include "core_words.h"
#include "quick_texts.h"
#include "screen_test.h"
#include "tab_walk.h"
#include "test_home.h"
#include "update_server.h"

#include <QSettings>
#include <QtQuickTest/quicktest.h>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int stepMs = 20000;

const QByteArray notes = R"({"releases":[
	{"version":"0.1.95","date":"2025-03-07","en":["Calls ring faster","Fewer drops"],"fr":["Les appels sonnent plus vite","Moins de coupures"]},
	{"version":"0.1.94","date":"2025-02-31","en":["Smaller"],"fr":["Plus petit"]},
	{"version":"0.1.93","en":["English only"]},
	{"version":"0.1.90","en":["Older"]}]})";

const QByteArray bars = "Window { width: 900; height: 600\n"
			" Column { width: parent.width\n"
			"  UpdateBanner { objectName: \"offer\"; width: parent.width }\n"
			"  UpdatedBanner { objectName: \"updated\"; width: parent.width }\n"
			"  Rectangle { objectName: \"below\"; width: 10; height: 10 }\n"
			" }\n"
			" NotesDialog { objectName: \"dialog\" }\n"
			"}";

/* Updated from 0.1.90 to the running 0.1.92, with 0.1.95 on offer. */
const QByteArray updatedNotes = R"({"releases":[
	{"version":"0.1.95","en":["Calls ring faster"]},
	{"version":"0.1.92","en":["Notes in the window"]},
	{"version":"0.1.91","en":["Quicker start"]},
	{"version":"0.1.89","en":["Older"]}]})";

} // namespace

class TestUpdateBars : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();

	void offerDownloadAndRestart();
	void mandatoryHasNoLater();
	void downloadInTheBrowser_data();
	void downloadInTheBrowser();
	void failures_data();
	void failures();
	void updatedBar();
	void notesDialog();
	void emptyNotes();
	void notesCentredAtEveryOpening();
	void frenchTexts();
	void inTheMainWindow();
	void overTheActivationScreen();

private:
	/* The bars' window over an Updater of that configuration. */
	bool showBars(const Updater::Config &config);
	/* A manual check that ends with the offer up. */
	bool offer();
	QQuickItem *offerBar() const { return item("offer"); }
	QObject *dialog() const { return root()->findChild<QObject *>("dialog"); }
	/* The Updater of a program updated from 0.1.90 (the notes above). */
	void updatedFrom190();
	/* The report of the main window's release-notes dialog once open
	 * again after the reports so far (reports); empty when it doesn't. */
	QJsonObject notesOpened(int reports);
	QString message() const { return textOf("message", offerBar()); }
	/* The names of the offer bar's shown buttons. */
	QStringList buttons() const;

	std::unique_ptr<UpdateServer> server_;
	std::unique_ptr<Updater> updater_;
};

void TestUpdateBars::init()
{
	ScreenTest::init();
	server_ = std::make_unique<UpdateServer>();
	QVERIFY(server_->ok());
	QVERIFY(server_->write("notes.json", notes));
	/* A new program that does nothing, 64 KiB long: half of it is 50 %. */
	QByteArray program = "#!/bin/sh\nexit 0\n#";
	program.append(QByteArray(65536 - program.size(), 'x'));
	QVERIFY(server_->publish("0.1.95", program));
}

void TestUpdateBars::cleanup()
{
	server_->service().releases().go_on();
	ScreenTest::cleanup();
	updater_.reset();
	server_.reset();
}

bool TestUpdateBars::showBars(const Updater::Config &config)
{
	updater_ = std::make_unique<Updater>(config);
	setContext("Updater", updater_.get());
	return show(bars) != nullptr;
}

bool TestUpdateBars::offer()
{
	QSignalSpy offered(updater_.get(), &Updater::offered);
	updater_->check();
	return offered.wait(stepMs) && updater_->offering();
}

QStringList TestUpdateBars::buttons() const
{
	QStringList shown;
	for (const char *name : {"notes", "install", "later", "restart", "close"})
		if (item(name, offerBar())->isVisible())
			shown << name;
	return shown;
}

void TestUpdateBars::offerDownloadAndRestart()
{
	QVERIFY(showBars(server_->config()));
	QVERIFY(!offerBar()->isVisible());
	QCOMPARE(offerBar()->height(), 0.0);
	const double below = item("below")->mapToScene({0, 0}).y();

	QVERIFY(offer());
	QVERIFY(offerBar()->isVisible());
	QCOMPARE(message(), QString("Sulvan Ilo 0.1.95 is available."));
	/* "What's new" shows as soon as the notes arrive. */
	QTRY_COMPARE_WITH_TIMEOUT(buttons(), (QStringList{"notes", "install", "later"}), stepMs);
	/* The bar pushes what is below it down once the layout is polished. */
	QTRY_VERIFY_WITH_TIMEOUT(item("below")->mapToScene({0, 0}).y() > below, stepMs);

	/* The download stops half-way: the bar shows its progress only. */
	const QString name = server_->packageName("0.1.95");
	server_->service().releases().hold_after(name.toStdString(), server_->read(name).size() / 2);
	const QJsonObject report = nextProbe("update-banner");
	QCOMPARE(report.value("state").toString(), QString("available"));
	QVERIFY(clickAt(report.value("install")));
	QTRY_COMPARE_WITH_TIMEOUT(message(), QString("Downloading Sulvan Ilo 0.1.95… 50 %"), stepMs);
	QCOMPARE(buttons(), QStringList());
	QVERIFY(item("progress", offerBar())->isVisible());
	server_->service().releases().go_on();

	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("ready"), stepMs);
	QCOMPARE(message(), QString("Sulvan Ilo 0.1.95 is installed. Restart to use it."));
	QCOMPARE(buttons(), (QStringList{"notes", "restart"}));
	QCOMPARE(textOf("restart", offerBar()), QString("Restart now"));

	/* A call: the offer goes, and comes back with the restart held. */
	callState("c1", "established");
	updater_->setInCall(true);
	QVERIFY(!offerBar()->isVisible());
	updater_->setInCall(false);
	QVERIFY(offerBar()->isVisible());
	QCOMPARE(textOf("restart", offerBar()), QString("After the call"));
	QVERIFY(!item("restart", offerBar())->isEnabled());
	QSignalSpy quit(updater_.get(), &Updater::quitRequested);
	QVERIFY(clickAt(nextProbe("update-banner").value("restart")));
	QCOMPARE(quit.count(), 0);
	callState("c1", "ended");
	QTRY_COMPARE(textOf("restart", offerBar()), QString("Restart now"));
	QVERIFY(item("restart", offerBar())->isEnabled());
	QVERIFY(clickAt(nextProbe("update-banner").value("restart")));
	QCOMPARE(quit.count(), 1);
}

void TestUpdateBars::mandatoryHasNoLater()
{
	QVERIFY(server_->publish("0.1.97", "#!/bin/sh\n", QString(), "197", true));
	QVERIFY(showBars(server_->config()));
	QVERIFY(offer());
	QCOMPARE(message(), QString("Sulvan Ilo 0.1.97 is available. This update is required."));
	QVERIFY(!item("later", offerBar())->isVisible());
	QVERIFY(item("install", offerBar())->isVisible());
}

void TestUpdateBars::downloadInTheBrowser_data()
{
	QTest::addColumn<int>("exitCode");
	QTest::addColumn<bool>("opens");
	QTest::newRow("a browser opens it") << 0 << true;
	QTest::newRow("no browser") << 3 << false;
}

/* "Download" hands the package's address to the browser; where none opens
 * it, the address shows under the bar's row, to copy, and the row's
 * buttons stay where they were. */
void TestUpdateBars::downloadInTheBrowser()
{
	QFETCH(int, exitCode);
	QFETCH(bool, opens);
	BrowserStub browser(exitCode);
	Updater::Config config = server_->config();
	config.appImagePath.clear();
	QVERIFY(showBars(config));
	QVERIFY(offer());
	QCOMPARE(textOf("install", offerBar()), QString("Download"));
	const QJsonValue install = nextProbe("update-banner").value("install");
	QVERIFY(clickAt(install));
	const QString address = server_->url(server_->packageName("0.1.95"));
	QTRY_COMPARE(browser.opened(), QStringList{address});
	QCOMPARE(updater_->state(), QString("available"));
	QQuickItem *fallback = item("linkFallback", offerBar());
	if (opens) {
		/* The end of the browser's run, which would show the address,
		 * taken in by the bridge's own opener. */
		QTRY_VERIFY(browser.allEnded());
		QVERIFY(!fallback->isVisible());
		return;
	}
	QTRY_VERIFY(fallback->isVisible());
	QCOMPARE(textOf("linkField", offerBar()), address);
	QCOMPARE(nextProbe("update-banner").value("install"), install);
	click(item("copyLink", offerBar()));
	QCOMPARE(core_->clipboardText(), address);
	QCOMPARE(textOf("copyLink", offerBar()), QString("Copied"));
}

void TestUpdateBars::failures_data()
{
	QTest::addColumn<QString>("fault");
	QTest::addColumn<bool>("shown");
	QTest::addColumn<bool>("closeHides");

	QTest::newRow("download failed: the offer stays") << "download" << true << false;
	QTest::newRow("verify failed: the offer is withdrawn") << "verify" << true << true;
	QTest::newRow("feed unreachable: never shown") << "feed" << false << false;
}

void TestUpdateBars::failures()
{
	QFETCH(QString, fault);
	QFETCH(bool, shown);
	QFETCH(bool, closeHides);

	const QString name = server_->packageName("0.1.95");
	if (fault == "download")
		server_->service().releases().cut_after(name.toStdString(), 4);
	else if (fault == "verify")
		QVERIFY(server_->write(name, "other bytes"));
	else
		server_->service().routes().script("GET", "/updates/svilo-linux/RELEASE", {503, "{}"});
	QVERIFY(showBars(server_->config()));
	updater_->check();
	if (fault != "feed") {
		QTRY_VERIFY_WITH_TIMEOUT(updater_->offering(), stepMs);
		updater_->install();
	}
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("error"), stepMs);
	QCOMPARE(offerBar()->isVisible(), shown);
	if (!shown)
		return;
	QCOMPARE(message(), QString("The update couldn't be installed. It will be tried again later."));
	QCOMPARE(buttons(), QStringList{"close"});
	click(item("close", offerBar()));
	QCOMPARE(offerBar()->isVisible(), !closeHides);
	/* A new offer forgets the earlier "Close". */
	server_->service().releases().cut_after(name.toStdString(), UINT64_MAX);
	QVERIFY(server_->publish("0.1.96", "#!/bin/sh\n"));
	QVERIFY(offer());
	QVERIFY(!offerBar()->property("dismissedError").toBool());
}

void TestUpdateBars::updatedBar()
{
	QVERIFY(showBars(server_->config()));
	QQuickItem *bar = item("updated");
	QVERIFY(!bar->isVisible());
	QCOMPARE(bar->height(), 0.0);
	QSignalSpy notesAsked(bar, SIGNAL(notesRequested()));
	QSignalSpy hidden(bar, SIGNAL(dismissed()));
	const int before = probeCount("updated-banner");
	bar->setProperty("shown", true);
	QVERIFY(bar->isVisible());
	QCOMPARE(textOf("message", bar), QString("Sulvan Ilo was updated to version 0.1.92."));
	QTRY_COMPARE(probeCount("updated-banner"), before + 1);
	const QJsonObject report = lastProbe("updated-banner");

	QVERIFY(clickAt(report.value("notes")));
	QCOMPARE(notesAsked.count(), 1);
	QCOMPARE(hidden.count(), 0);
	QVERIFY(clickAt(report.value("hide")));
	QCOMPARE(hidden.count(), 1);
	QCOMPARE(notesAsked.count(), 1);
	/* The host hides it, not the bar. */
	QVERIFY(bar->isVisible());
	QCOMPARE(dialog()->property("opened").toBool(), false);

	/* From the keyboard: Tab marks each button with its ring, Return and
	 * Enter press the focused one only. */
	QQuickWindow *window = bar->window();
	window->contentItem()->forceActiveFocus();
	QQuickItem *notes = item("notes", bar);
	QQuickItem *hide = item("hide", bar);
	QVERIFY(!shownFocusRing(notes));
	QTest::keyClick(window, Qt::Key_Tab);
	QTRY_VERIFY(notes->hasActiveFocus());
	QVERIFY(shownFocusRing(notes));
	QVERIFY(!shownFocusRing(hide));
	QTest::keyClick(window, Qt::Key_Return);
	QCOMPARE(notesAsked.count(), 2);
	QCOMPARE(hidden.count(), 1);
	QTest::keyClick(window, Qt::Key_Tab);
	QTRY_VERIFY(hide->hasActiveFocus());
	QVERIFY(shownFocusRing(hide));
	QVERIFY(!shownFocusRing(notes));
	QTest::keyClick(window, Qt::Key_Enter);
	QCOMPARE(hidden.count(), 2);
	QCOMPARE(notesAsked.count(), 2);
}

void TestUpdateBars::notesDialog()
{
	QVERIFY(showBars(server_->config()));
	updater_->loadNotes();
	QTRY_COMPARE_WITH_TIMEOUT(updater_->notes().size(), 4, stepMs);
	QObject *dialog = this->dialog();
	QMetaObject::invokeMethod(dialog, "openFor",
				  Q_ARG(QVariant, updater_->notesBetween(192, 195)),
				  Q_ARG(QVariant, QString("What's new")));
	QTRY_VERIFY(dialog->property("opened").toBool());
	const QJsonObject report = lastProbe("notes-dialog");
	QCOMPARE(report.value("title").toString(), QString("What's new"));
	QCOMPARE(report.value("versions").toVariant().toStringList(),
		 (QStringList{"0.1.95", "0.1.94", "0.1.93"}));
	const QStringList texts = visibleTexts(window_->contentItem());
	QVERIFY2(texts.contains("Version 0.1.95  ·  Friday, March 7, 2025"), qPrintable(texts.join(" | ")));
	/* No valid date (31 February), no date at all: the version alone. */
	QVERIFY(texts.contains("Version 0.1.94"));
	QVERIFY(texts.contains("Version 0.1.93"));
	QVERIFY(texts.contains("•  Calls ring faster"));
	QVERIFY(texts.contains("•  English only"));
	QVERIFY(!texts.contains("No notes to show."));

	/* French at once: its points and its date; a release without French
	 * points shows its heading alone. */
	core_->setLanguageMode("fr");
	const QStringList fr = visibleTexts(window_->contentItem());
	QVERIFY2(fr.contains("Version 0.1.95  ·  vendredi 7 mars 2025"), qPrintable(fr.join(" | ")));
	QVERIFY(fr.contains("•  Les appels sonnent plus vite"));
	QVERIFY(!fr.contains("•  English only"));

	/* A long list scrolls inside a dialog no taller than the window
	 * less 80. */
	QVariantList many;
	for (int i = 0; i < 40; ++i)
		many << QVariantMap{{"version", QString("0.1.%1").arg(i)},
				    {"fr", QStringList{"Un point", "Un autre point"}}};
	QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, many), Q_ARG(QVariant, QString("Nouveautés")));
	QTRY_VERIFY(dialog->property("height").toDouble() <= window_->height() - 80);
}

void TestUpdateBars::emptyNotes()
{
	QVERIFY(showBars(server_->config()));
	QObject *dialog = this->dialog();
	QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, QVariantList()),
				  Q_ARG(QVariant, QString("What's new")));
	QTRY_VERIFY(dialog->property("opened").toBool());
	const QStringList texts = visibleTexts(window_->contentItem());
	QVERIFY(texts.contains("What's new"));
	QVERIFY(texts.contains("No notes to show."));
	QVERIFY(texts.contains("OK"));
	QCOMPARE(texts.filter(QRegularExpression("^(Version|•)")), QStringList());
	click(item("ok"));
	QTRY_VERIFY(!dialog->property("opened").toBool());
}

/* Each opening centres the dialog on the window for what it shows now,
 * whatever it showed before: a short list, a long one, a short one again. */
void TestUpdateBars::notesCentredAtEveryOpening()
{
	QVERIFY(showBars(server_->config()));
	QObject *dialog = this->dialog();
	QVariantList many;
	for (int i = 0; i < 40; ++i)
		many << QVariantMap{{"version", QString("0.1.%1").arg(i)}, {"en", QStringList{"A point"}}};
	const QVariantList few{QVariantMap{{"version", "0.1.95"}, {"en", QStringList{"Calls ring faster"}}}};
	const auto drawn = [dialog] {
		auto *frame = dialog->property("background").value<QQuickItem *>();
		return frame ? frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())) : QRectF();
	};
	for (const QVariantList &list : {few, many, few}) {
		QMetaObject::invokeMethod(dialog, "openFor", Q_ARG(QVariant, list), Q_ARG(QVariant, QString("What's new")));
		QTRY_VERIFY(dialog->property("opened").toBool());
		QVERIFY(QQuickTest::qWaitForPolish(window_));
		const QRectF r = drawn();
		QVERIFY(r.height() > 0 && r.height() <= window_->height() - 80);
		const QString at = QStringLiteral("%1 high at %2").arg(r.height()).arg(r.top());
		QVERIFY2(qAbs(r.top() - (window_->height() - r.bottom())) <= 1, qPrintable(at));
		QVERIFY2(qAbs(r.left() - (window_->width() - r.right())) <= 1, qPrintable(at));
		QMetaObject::invokeMethod(dialog, "close");
		QTRY_VERIFY(!dialog->property("visible").toBool());
	}
}

void TestUpdateBars::frenchTexts()
{
	core_->setLanguageMode("fr");
	QVERIFY(server_->publish("0.1.97", "#!/bin/sh\n", QString(), "197", true));
	QVERIFY(showBars(server_->config()));
	QVERIFY(offer());
	QCOMPARE(message(), QString("Sulvan Ilo 0.1.97 est disponible. Cette mise à jour est obligatoire."));
	QTRY_COMPARE_WITH_TIMEOUT(textOf("notes", offerBar()), QString("Nouveautés"), stepMs);
	QCOMPARE(textOf("install", offerBar()), QString("Installer"));
	QCOMPARE(textOf("message", item("updated")), QString("Sulvan Ilo a été mis à jour à la version 0.1.92."));
	QCOMPARE(textOf("notes", item("updated")), QString("Voir les nouveautés"));
	QCOMPARE(textOf("hide", item("updated")), QString("Masquer"));
}

void TestUpdateBars::updatedFrom190()
{
	QVERIFY(server_->write("notes.json", updatedNotes));
	QSettings(server_->settingsFile(), QSettings::IniFormat).setValue("update/notes_seen", 190);
	updater_ = std::make_unique<Updater>(server_->config());
	setContext("Updater", updater_.get());
}

QJsonObject TestUpdateBars::notesOpened(int reports)
{
	QObject *notes = root()->findChild<QObject *>("notesDialog");
	if (!QTest::qWaitFor([&] { return notes->property("opened").toBool(); }) ||
	    probeCount("notes-dialog") != reports + 1)
		return {};
	return lastProbe("notes-dialog");
}

/* The bars in the banner column above the page, which moves down for
 * them; the news of the update until the notes are opened; the offered
 * release's notes; and a ringing call closes the notes. */
void TestUpdateBars::inTheMainWindow()
{
	updatedFrom190();
	QQuickWindow *window = showMain();
	QVERIFY(window);
	QQuickItem *offerItem = item("updateBanner"), *updated = item("updatedBanner");
	QQuickItem *page = item("dialerPage");
	const qreal top = page->mapToScene({0, 0}).y();
	QVERIFY(!offerItem->isVisible());
	QVERIFY(!updated->isVisible());

	/* 1. The news of the update, once its notes have come. */
	QSignalSpy news(updater_.get(), &Updater::whatsNew);
	const int reports = probeCount("updated-banner");
	updater_->showWhatsNew();
	QVERIFY(news.wait(stepMs));
	QCOMPARE(lastProbe("whats-new").value("since").toInt(), 190);
	QVERIFY(updated->isVisible());
	QTRY_COMPARE(probeCount("updated-banner"), reports + 1);
	QTRY_COMPARE(page->mapToScene({0, 0}).y(), top + updated->height());
	/* The notes dialog is made when they are first asked for. */
	QVERIFY(!root()->findChild<QObject *>("notesDialog"));
	int dialogs = probeCount("notes-dialog");
	QVERIFY(clickAt(lastProbe("updated-banner").value("notes")));
	QJsonObject opened = notesOpened(dialogs);
	QCOMPARE(opened.value("title").toString(), QString("What's new in Sulvan Ilo 0.1.92"));
	QCOMPARE(opened.value("versions").toVariant().toStringList(), (QStringList{"0.1.92", "0.1.91"}));
	QVERIFY(!updated->isVisible());
	QTRY_COMPARE(page->mapToScene({0, 0}).y(), top);

	/* 2. A ringing call closes the notes. */
	callState("c1", "incoming");
	QTRY_VERIFY(!root()->findChild<QObject *>("notesDialog")->property("opened").toBool());
	callState("c1", "ended");

	/* 3. The offer, and what the offered release brings. */
	QVERIFY(offer());
	QVERIFY(offerItem->isVisible());
	QCOMPARE(offerItem->mapToScene({0, 0}).y(), 0.0);
	QTRY_COMPARE(page->mapToScene({0, 0}).y(), top + offerItem->height());
	QTRY_VERIFY_WITH_TIMEOUT(item("notes", offerItem)->isVisible(), stepMs);
	dialogs = probeCount("notes-dialog");
	click(item("notes", offerItem));
	opened = notesOpened(dialogs);
	QCOMPARE(opened.value("title").toString(), QString("What's new in Sulvan Ilo 0.1.95"));
	QCOMPARE(opened.value("versions").toVariant().toStringList(), QStringList{"0.1.95"});
}

/* Before activation the same bars lie over the top of the activation
 * screen, those of the banner column stay hidden; once activated, the
 * news and the offer show in the banner column until hidden. */
void TestUpdateBars::overTheActivationScreen()
{
	updatedFrom190();
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", "");
	restartCore();
	deliver("core.ready");
	QVERIFY(createMain());
	window_->show();
	QVERIFY(QTest::qWaitForWindowExposed(window_));
	QVERIFY(root()->property("setupNeeded").toBool());
	QSignalSpy news(updater_.get(), &Updater::whatsNew);
	updater_->showWhatsNew();
	QVERIFY(news.wait(stepMs));
	QVERIFY(offer());
	QQuickItem *offerItem = item("setupUpdateBanner"), *updated = item("setupUpdatedBanner");
	QVERIFY(offerItem->isVisible());
	QVERIFY(updated->isVisible());
	QCOMPARE(offerItem->mapToScene({0, 0}).y(), 0.0);
	QCOMPARE(updated->mapToScene({0, 0}).y(), offerItem->height());
	QVERIFY(!item("updateBanner")->isVisible());
	QVERIFY(!item("updatedBanner")->isVisible());

	QVERIFY(QMetaObject::invokeMethod(core_.get(), "chooseManaged"));
	deliver("prov.state", {{"state", "active"}});
	QTRY_VERIFY(!root()->property("setupNeeded").toBool());
	QVERIFY(!offerItem->isVisible());
	QVERIFY(!updated->isVisible());
	QVERIFY(item("updateBanner")->isVisible());
	QQuickItem *told = item("updatedBanner");
	QVERIFY(told->isVisible());
	click(item("hide", told));
	QVERIFY(!told->isVisible());
	QCOMPARE(root()->property("whatsNewSince").toInt(), 0);
}

QTEST_MAIN(TestUpdateBars)
#include "tst_updatebars.moc"
