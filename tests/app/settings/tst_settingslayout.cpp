// The settings page in the smallest main window (760 x 560), in both
// languages and both themes: each row's
// control beside its label and inside its row, no row over the next, the
// choosers' open lists readable, and the keyboard's focus shown and
// moving down the page with Tab.
#include "core_double.h"
#include "ink_contrast.h"
#include "quick_find.h"
#include "settings_page_test.h"
#include "tab_walk.h"

#include <QQmlProperty>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

/* An item's box in window coordinates. */
QRectF boxOf(const QQuickItem *item)
{
	return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

/* The vertical span of the shown children of an item, in window
 * coordinates. */
QRectF shownChildrenOf(const QQuickItem *item)
{
	QRectF span;
	for (QQuickItem *child : item->childItems())
		if (child->isVisible() && child->height() > 0)
			span = span.isNull() ? boxOf(child) : span.united(boxOf(child));
	return span;
}

/* Whether an item lies in one of the named sections. */
bool inSectionOf(const QQuickItem *item, const QStringList &sections)
{
	for (const QQuickItem *up = item; up; up = up->parentItem())
		if (sections.contains(up->objectName()))
			return true;
	return false;
}

} // namespace

class TestSettingsLayout : public SettingsPageTest
{
	Q_OBJECT

private slots:
	void rowsKeepTheirPlace_data();
	void rowsKeepTheirPlace();
	void openListsRead_data();
	void openListsRead();
	void choicesShowWhole_data();
	void choicesShowWhole();
	void tabWalksDownThePage_data();
	void tabWalksDownThePage();
	void keysActOnTheFocusedControlOnly();
	void aClickLeavesThePageWhereItIs();

private:
	/* The page in the main window of that size (the smallest by
	 * default). */
	QQuickItem *showNarrowPage(const QString &lang, const QString &theme, QSize size = {760, 560});
};

QQuickItem *TestSettingsLayout::showNarrowPage(const QString &lang, const QString &theme, QSize size)
{
	/* In the main window, whose palette the lists of the choosers take. */
	if (!showMain())
		return nullptr;
	core_->setLanguageMode(lang);
	theme_->setMode(theme);
	window_->resize(size);
	root_->setProperty("page", 3);
	page_ = item("settingsPage");
	/* The rail takes 76 pixels. */
	if (!page_ || !QTest::qWaitFor([&] { return page_->isVisible() && page_->width() == size.width() - 76; }))
		return nullptr;
	return page_;
}

void TestSettingsLayout::rowsKeepTheirPlace_data()
{
	QTest::addColumn<QString>("lang");
	QTest::newRow("en") << "en";
	QTest::newRow("fr") << "fr";
}

/* Every settings row: its control centred on its labels (not far below
 * the label), inside the row, and the row above the next one of its
 * section. */
void TestSettingsLayout::rowsKeepTheirPlace()
{
	QFETCH(QString, lang);
	QVERIFY(showNarrowPage(lang, "light"));
	scrolledTo(find("micRow"));
	const QList<QQuickItem *> controls = shownItems(page_, "rowControl");
	QVERIFY(controls.size() >= 10);
	for (QQuickItem *control : controls) {
		QQuickItem *row = control->parentItem();
		const QString name = shownItem(row, "rowLabel")->property("text").toString();
		const QRectF labels = shownChildrenOf(shownItem(row, "rowLabels"));
		const QRectF box = boxOf(control);
		QVERIFY2(std::abs(box.center().y() - labels.center().y()) <= 1,
			 qPrintable(QStringLiteral("%1: control at %2, labels at %3")
					    .arg(name).arg(box.center().y()).arg(labels.center().y())));
		QVERIFY2(boxOf(row).contains(box), qPrintable(name + ": control outside its row"));
		/* The next shown item of the section's column starts below. */
		const QList<QQuickItem *> siblings = row->parentItem()->childItems();
		const qsizetype at = siblings.indexOf(row);
		for (qsizetype i = at + 1; i < siblings.size(); ++i) {
			if (!siblings[i]->isVisible() || siblings[i]->height() <= 0)
				continue;
			QVERIFY2(boxOf(siblings[i]).top() >= boxOf(row).bottom(),
				 qPrintable(name + ": over the next row"));
			break;
		}
	}
	window_->grabWindow().save(QDir::temp().filePath("settings-audio-" + lang + ".png"));
}

void TestSettingsLayout::openListsRead_data()
{
	QTest::addColumn<QString>("theme");
	QTest::addColumn<QString>("box");
	for (const char *theme : {"light", "dark"})
		for (const char *box : {"langCombo", "themeCombo", "noisePick"})
			QTest::addRow("%s %s", theme, box) << theme << box;
}

/* The open list of a chooser: its current item, highlighted, reads
 * against its fill. */
void TestSettingsLayout::openListsRead()
{
	QFETCH(QString, theme);
	QFETCH(QString, box);
	QVERIFY(showNarrowPage("en", theme));
	QQuickItem *combo = scrolledTo(find(box));
	QVERIFY(combo);
	/* The page laid out where it was scrolled to, before the click. */
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	click(combo);
	auto *popup = combo->property("popup").value<QObject *>();
	QTRY_VERIFY(popup->property("opened").toBool());
	auto *list = popup->property("contentItem").value<QQuickItem *>();
	QQuickItem *current = nullptr;
	QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, current),
				  Q_ARG(int, combo->property("currentIndex").toInt()));
	QVERIFY(current);
	QTRY_COMPARE(combo->property("highlightedIndex").toInt(), combo->property("currentIndex").toInt());
	const QImage shot = window_->grabWindow();
	shot.save(QDir::temp().filePath("settings-" + box + "-" + theme + ".png"));
	const QImage item = shot.copy(boxOf(current).toRect().adjusted(2, 2, -2, -2));
	QVERIFY2(inkContrast(item) >= 4.5, qPrintable(QString::number(inkContrast(item))));
}

void TestSettingsLayout::choicesShowWhole_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<QSize>("size");
	for (const char *lang : {"en", "fr"}) {
		QTest::addRow("%s default", lang) << lang << QSize(1040, 680);
		QTest::addRow("%s smallest", lang) << lang << QSize(760, 560);
	}
}

/* Every chooser of a settings row shows its choice whole, the longest
 * ones too ("Automatic (first connected line)", "Automatic (stronger
 * without a headset)"), at the window's first size and its smallest. */
void TestSettingsLayout::choicesShowWhole()
{
	QFETCH(QString, lang);
	QFETCH(QSize, size);
	QVERIFY(showNarrowPage(lang, "light", size));
	addLine("a");
	addLine("b");
	coreSettings({{"calls.default_account", ""}, {"audio.noise_reduction", "auto"}});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	int seen = 0;
	for (QQuickItem *row : page_->findChildren<QQuickItem *>()) {
		if (!row->property("boxWidth").isValid() || !row->isVisible())
			continue;
		QQuickItem *box = row->property("box").value<QQuickItem *>();
		QQuickItem *shown = itemUnder(box, "choiceText");
		QVERIFY(shown);
		QVERIFY2(!shown->property("truncated").toBool(),
			 qPrintable(QStringLiteral("%1: \"%2\" cut in %3 pixels")
					    .arg(box->objectName(), shown->property("text").toString())
					    .arg(box->width()) + QString(" implicit %1 content %2 count %3").arg(box->implicitWidth()).arg(box->property("implicitContentWidth").toReal()).arg(box->property("count").toInt())));
		QVERIFY2(boxOf(row).contains(boxOf(box)), qPrintable(box->objectName() + " outside its row"));
		++seen;
	}
	QVERIFY2(seen >= 6, qPrintable(QString::number(seen)));
	QVERIFY(find("defaultLinePick")->isVisible());
	QVERIFY(find("noisePick")->isVisible());
}

void TestSettingsLayout::tabWalksDownThePage_data()
{
	QTest::addColumn<QString>("theme");
	QTest::addColumn<QString>("lang");
	QTest::newRow("light en") << "light" << "en";
	QTest::newRow("dark fr") << "dark" << "fr";
}

/* Tab goes from control to control down the page (left to right within a
 * row), each one scrolled into view and marked: by its focus ring, or by
 * the caret and border of a text field. */
void TestSettingsLayout::tabWalksDownThePage()
{
	QFETCH(QString, theme);
	QFETCH(QString, lang);
	QVERIFY(showNarrowPage(lang, theme));
	QQuickItem *flick = nullptr;
	for (QQuickItem *i : page_->findChildren<QQuickItem *>())
		if (i->inherits("QQuickFlickable")) {
			flick = i;
			break;
		}
	QVERIFY(flick);
	auto *content = flick->property("contentItem").value<QQuickItem *>();
	const QColor surface(theme_->tokens().value("surface").toString());

	/* From the rail's entry, as after a click on it: the page opened
	 * from the program has its first control focused already. */
	item("settingsNav")->forceActiveFocus(Qt::MouseFocusReason);
	QQuickItem *first = nullptr;
	QPointF last(-1, -1);
	int steps = 0;
	for (; steps < 150; ++steps) {
		QQuickItem *focused = tabToNext(window_, first);
		if (!focused)
			break;
		const QString name = QStringLiteral("%1 \"%2\" (%3)")
					     .arg(focused->objectName(), focused->property("text").toString(),
						  focused->metaObject()->className());
		QTRY_VERIFY2(inWindowHeight(focused), qPrintable(name + " out of view"));
		/* Marked (but in the forwarding section, which is another
		 * part's); on the page in a colour that stands out. */
		if (inSectionOf(focused, {"forwardSection"}))
			continue;
		QVERIFY2(showsFocus(focused), qPrintable(name + " shows no focus ring"));
		QQuickItem *ring = shownFocusRing(focused);
		if (focused->objectName() == "refreshDevices")
			window_->grabWindow().save(QDir::temp().filePath("settings-focus-" + theme + "-" + lang + ".png"));
		if (!inSectionOf(focused, {"settingsPage"}))
			continue;
		if (ring)
			QVERIFY2(contrast(QQmlProperty::read(ring, "border.color").value<QColor>(), surface) >= 3,
				 qPrintable(name));
		/* Down the page: below the last one, or to its right in the
		 * same row. */
		const QPointF at = focused->mapToItem(content, QPointF(focused->width() / 2, focused->height() / 2));
		if (std::abs(at.y() - last.y()) <= 12)
			QVERIFY2(at.x() > last.x(), qPrintable(name + " left of the last control in its row"));
		else
			QVERIFY2(at.y() > last.y(), qPrintable(name + " above the last control"));
		last = at;
	}
	QVERIFY2(steps >= 15 && steps < 150, qPrintable(QString::number(steps)));
}

/* Return and Space on a focused button press that button, and only it. */
void TestSettingsLayout::keysActOnTheFocusedControlOnly()
{
	QVERIFY(showNarrowPage("en", "light"));
	QQuickItem *refresh = scrolledTo(find("refreshDevices"));
	refresh->forceActiveFocus(Qt::TabFocusReason);
	const int before = countOf("audio.setup_devices");
	const int sets = countOf("settings.set");
	QTest::keyClick(window_, Qt::Key_Return);
	QTest::keyClick(window_, Qt::Key_Enter);
	QTest::keyClick(window_, Qt::Key_Space);
	QCOMPARE(countOf("audio.setup_devices"), before + 3);
	QCOMPARE(countOf("audio.known"), 0);
	QCOMPARE(countOf("settings.set"), sets);
}

/* A control that a click focuses stays under the pointer: only the keys
 * bring a control into view. */
void TestSettingsLayout::aClickLeavesThePageWhereItIs()
{
	QVERIFY(showNarrowPage("en", "light"));
	QQuickItem *flick = nullptr;
	for (QQuickItem *i : page_->findChildren<QQuickItem *>())
		if (i->inherits("QQuickFlickable")) {
			flick = i;
			break;
		}
	QQuickItem *refresh = find("refreshDevices");
	/* The button's lower part below the page's visible edge. */
	auto *content = flick->property("contentItem").value<QQuickItem *>();
	const qreal top = refresh->mapToItem(content, QPointF(0, 0)).y();
	flick->setProperty("contentY", top + refresh->height() / 2 - flick->height());
	const int edge = int(flick->mapToScene(QPointF(0, flick->height())).y());
	QTRY_VERIFY(boxOf(refresh).bottom() > edge);
	const qreal before = flick->property("contentY").toReal();
	QVERIFY(clickAt(QPoint(int(boxOf(refresh).center().x()), edge - 4)));
	QTRY_VERIFY(refresh->hasActiveFocus());
	QCOMPARE(flick->property("contentY").toReal(), before);
}

QTEST_MAIN(TestSettingsLayout)
#include "tst_settingslayout.moc"
