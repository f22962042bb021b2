// The store banner in the main window over the real bridge on the scripted
// core: changes not saved (above the page, in the danger colour, the files
// named), the toast when they are saved again, "Start afresh" for a file
// that can't be read, the news of a replaced file hidden with "OK", the bar
// over the activation screen, and the window at its smallest in French and
// dark, where the bar's text and buttons stay whole.
#include "screen_test.h"

#include <QSettings>
#include <QtTest>

namespace {

// The fields that the store events about a file share. The extra ones go in last, so one with the
// same key would replace the common value.
QJsonObject fileFields(const QString &file, const QJsonObject &extra)
{
	QJsonObject o{{"file", file}, {"path", "/home/u/.local/share/sv-ilo/core/" + file}};
	for (auto it = extra.begin(); it != extra.end(); ++it)
		o.insert(it.key(), it.value());
	return o;
}

void notSaved(const QString &file)
{
	deliver("store.error", fileFields(file, {{"error", "no_space"},
						 {"message", "No space left on device"}}));
}

// The two outcomes for a damaged file. Refused: no copy was kept, so kept is empty and the user
// has to decide. Not refused: the damaged file was set aside under the kept path and an earlier
// state is in use.
void unreadable(const QString &file, bool refused)
{
	deliver("store.unreadable",
		fileFields(file, {{"error", "damaged"}, {"message", "Bad message"},
				  {"refused", refused}, {"previous", !refused},
				  {"kept", refused ? "" : "/home/u/.local/share/sv-ilo/core/" + file +
							      ".unreadable-20250101T000000Z"}}));
}

} // namespace

class TestStoreBanner : public ScreenTest
{
	Q_OBJECT

private slots:
	void changesNotSavedAndSavedAgain();
	void answers();
	void overTheActivationScreen();
	void smallestWindowInFrenchAndDark();

private:
	// Writes pictures only when SHOTS_DIR is set; the checks don't depend on them.
	void shoot(const QString &name) const
	{
		const QString dir = qEnvironmentVariable("SHOTS_DIR");
		if (!dir.isEmpty())
			window_->grabWindow().save(dir + "/" + name + ".png");
	}
	/* The banner's text shows whole, and its buttons beside or under
	 * it, inside the bar. */
	void expectWhole(QQuickItem *banner)
	{
		QQuickItem *text = item("storeText", banner);
		// The text wraps anew after a change of width, language or message, so it is given time to
		// settle before the buttons are measured against it.
		QTRY_VERIFY(!text->property("truncated").toBool());
		for (const char *name : {"releaseButton", "dismissButton"}) {
			QQuickItem *button = item(name, banner);
			// A hidden button is passed over, so a test that expects one has to check for it
			// separately.
			if (!button || !button->isVisible())
				continue;
			// Button and text are both measured in the bar's own coordinates, where they can be
			// compared with each other and with its bounds.
			const QRectF inBar = button->mapRectToItem(banner, button->boundingRect());
			QVERIFY2(banner->boundingRect().contains(inBar), name);
			const QRectF textInBar = text->mapRectToItem(banner, text->boundingRect());
			QVERIFY2(!textInBar.intersects(inBar), name);
		}
	}
};

void TestStoreBanner::changesNotSavedAndSavedAgain()
{
	QVERIFY(showMain());
	QQuickItem *banner = item("storeBanner");
	QVERIFY(!banner->isVisible());
	// Hidden is not enough: the bar must also take no height, or the page would start below an
	// empty strip.
	QCOMPARE(banner->height(), 0.0);

	// Two files fail, so that the text has to list both, in the order they came.
	notSaved("settings-user.json");
	notSaved("contacts.json");
	QVERIFY(banner->isVisible());
	QCOMPARE(textOf("storeText"),
		 QString("Your changes aren't saved: the disk is full (settings-user.json, "
			 "contacts.json). Sulvan Ilo keeps trying, and saves them as soon as it can."));
	// The core tries again by itself, so there is nothing for the user to press here.
	QVERIFY(!item("releaseButton", banner)->isVisible());
	QVERIFY(!item("dismissButton", banner)->isVisible());
	/* Above the page, which moves down to make room. */
	const QPointF top = banner->mapToItem(nullptr, QPointF(0, 0));
	QCOMPARE(top.y(), 0.0);
	QVERIFY(banner->height() > 20);
	const QImage shot = window_->grabWindow();
	// Four pixels in from the top right corner, to hit the bar's fill and not its text.
	const QPoint inside = (top + QPointF(banner->width() - 4, 4)).toPoint();
	QCOMPARE(shot.pixelColor(inside), themeColor("dangerFill"));
	expectWhole(banner);
	shoot("store-not-saved");

	// One of the two files is still unsaved, so the bar has to stay; it goes, and the toast comes,
	// with the last one.
	deliver("store.saved", fileFields("settings-user.json", {}));
	QVERIFY(banner->isVisible());
	deliver("store.saved", fileFields("contacts.json", {}));
	QVERIFY(!banner->isVisible());
	QCOMPARE(item("toast")->property("text").toString(), QString("Your changes are saved again."));
}

void TestStoreBanner::answers()
{
	QVERIFY(showMain());
	QQuickItem *banner = item("storeBanner");
	unreadable("contacts.json", true);
	QVERIFY(textOf("storeText").startsWith(
		"/home/u/.local/share/sv-ilo/core/contacts.json can't be read (it is damaged)"));
	QJsonObject probed = probe(banner, "store-banner");
	QVERIFY(probed.value("serious").toBool());
	QVERIFY(clickAt(probed.value("release")));
	// The click only asks the core to let go of the file. The store.saved event that follows is
	// what takes the bar away.
	QCOMPARE(argsOf("store.release"), (QJsonObject{{"file", "contacts.json"}}));
	deliver("store.saved", fileFields("contacts.json", {}));
	QVERIFY(!banner->isVisible());

	unreadable("calllog.json", false);
	QVERIFY(banner->isVisible());
	// The text ends with the path of the copy set aside, so the user can find the old file.
	QVERIFY(textOf("storeText").endsWith("calllog.json.unreadable-20250101T000000Z."));
	const QImage shot = window_->grabWindow();
	const QPointF top = banner->mapToItem(nullptr, QPointF(banner->width() - 4, 4));
	// A replaced file is news and no longer a loss in progress, hence the warning colour where the
	// refused file counted as serious.
	QCOMPARE(shot.pixelColor(top.toPoint()), themeColor("warningFill"));
	probed = probe(banner, "store-banner");
	// The probe gives a place left of the window for a button that isn't shown: there is nothing
	// to start afresh here.
	QVERIFY(pointOf(probed.value("release")).x() < 0);
	// Unlike the release above, this hides the bar at once, with no event from the core.
	QVERIFY(clickAt(probed.value("dismiss")));
	QVERIFY(!banner->isVisible());
}

void TestStoreBanner::overTheActivationScreen()
{
	// Without a stored mode the program opens on the activation screen. The key has to go before
	// the restart, so that the new core starts without it.
	QSettings(TestHome::settingsFile(), QSettings::IniFormat).remove("mode");
	restartCore();
	deliver("core.ready");
	QVERIFY(createMain());
	QVERIFY(QTest::qWaitForWindowExposed(window_));
	deliver("store.folder", {{"path", "/home/u/.local/share/sv-ilo/core"}, {"usable", false},
				 {"error", "no_access"}, {"message", "Permission denied"}});
	// The window holds two banners, and only the activation screen's may show. Both can have a
	// "storeText", so the text below is looked up inside the right one.
	QVERIFY(!item("storeBanner")->isVisible());
	QQuickItem *banner = item("setupStoreBanner");
	QVERIFY(banner->isVisible());
	QCOMPARE(textOf("storeText", banner),
		 QString("Nothing can be saved: the folder /home/u/.local/share/sv-ilo/core can't be "
			 "written (permission denied). Fix it, then restart Sulvan Ilo."));
	// On this screen the bar's lower edge meets the bottom of the window, while in the main window
	// it sits at the top.
	QCOMPARE(banner->mapToItem(nullptr, QPointF(0, banner->height())).y(),
		 window_->contentItem()->height());
	shoot("store-setup");
}

void TestStoreBanner::smallestWindowInFrenchAndDark()
{
	theme_->setMode("dark");
	QVERIFY(showMain());
	core_->setLanguageMode("fr");
	window_->resize(window_->minimumSize());
	QQuickItem *banner = item("storeBanner");
	// The two kinds of unreadable file bring different texts and buttons, so each has to fit at
	// the smallest size.
	for (bool refused : {true, false}) {
		unreadable("contacts.json", refused);
		QTRY_VERIFY(banner->isVisible());
		QTRY_VERIFY(textOf("storeText").startsWith("Impossible de lire "));
		expectWhole(banner);
		shoot(refused ? "store-fr-dark-refused" : "store-fr-dark-replaced");
		deliver("store.saved", fileFields("contacts.json", {}));
	}
	/* Graver than the news of the replaced file, which waits behind. */
	notSaved("memo/index.json");
	QTRY_COMPARE(textOf("storeText"),
		     QString::fromUtf8("Vos modifications ne sont pas enregistrées\u00a0: le disque est "
				       "plein (memo/index.json). Sulvan Ilo réessaie et les enregistrera "
				       "dès que possible."));
	expectWhole(banner);
	shoot("store-fr-dark-not-saved");
}

QTEST_MAIN(TestStoreBanner)
#include "tst_storebanner.moc"
