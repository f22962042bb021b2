// The screens as a screen reader gets them, in French, through Qt's
// accessibility interface: every text that a screen draws is read (as a
// text of its own, a heading, or the name, description or value of the
// control that holds it); every control is named, and no two controls of
// a screen read the same (two "Set up…", two "Turn off"); the screens'
// fields are named by what they ask for.
#include "activation_test.h"
#include "core_double.h"
#include "reader_tree.h"
#include "tab_walk.h"

#include <QQmlContext>
#include <QSet>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

const QSet<QAccessible::Role> controlRoles{QAccessible::Button,   QAccessible::CheckBox,
					  QAccessible::RadioButton, QAccessible::ComboBox,
					  QAccessible::EditableText, QAccessible::Slider,
					  QAccessible::PageTab,  QAccessible::MenuItem};

/* The name a control reads with: its accessible name, or (offscreen,
 * where Qt leaves the names that a control takes from its own text to the
 * platform) its text. */
QString nameOf(QAccessibleInterface *o)
{
	const QString name = o->text(QAccessible::Name);
	if (!name.isEmpty() || o->role() == QAccessible::EditableText)
		return name;
	return o->object() ? o->object()->property("text").toString() : QString();
}

/* Whether a reader reads the drawn text: the text itself is read, or a
 * control's text is its label (its own text, caption, shown choice or
 * placeholder), or an object that shows says it (in its name,
 * description or value: a field's label naming the field). */
bool isRead(QQuickItem *text, const QSet<QObject *> &shown, const QStringList &said)
{
	const QString drawn = text->property("text").toString();
	if (shown.contains(text)) {
		const QString name = QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name);
		return name == drawn || name == spoken(drawn);
	}
	for (QQuickItem *up = text->parentItem(); up; up = up->parentItem())
		for (const char *own : {"text", "caption", "displayText", "placeholderText"})
			if (up->property(own).toString() == drawn)
				return true;
	const QString heard = spoken(drawn);
	return std::any_of(said.begin(), said.end(), [&](const QString &s) { return s.contains(heard); });
}

/* The texts that the item draws, hidden ones and empty ones aside, with
 * decorations (a person's initial on the avatar) aside. */
QList<QQuickItem *> drawnTexts(QQuickItem *from)
{
	QList<QQuickItem *> out;
	for (QQuickItem *child : from->childItems()) {
		if (!child->isVisible() || child->opacity() == 0)
			continue;
		if (child->inherits("QQuickText") && !child->property("text").toString().trimmed().isEmpty() &&
		    child->objectName() != QLatin1String("avatar"))
			out << child;
		out += drawnTexts(child);
	}
	return out;
}

QJsonObject device(const QString &name)
{
	return {{"driver", "pulse"}, {"name", name}, {"description", "Device " + name},
		{"default", name == "a"}, {"muted", false}};
}

} // namespace

class TestReaderScreens : public ActivationTest
{
	Q_OBJECT

private slots:
	void screensAreReadWhole_data();
	void screensAreReadWhole();
	void dialogButtonsAreNoTabList();
	void ringHintIsNoHeading();

private:
	/* The screen of that name shown in French at the window's default
	 * size; the item that draws it. */
	QQuickItem *showScreen(const QString &screen);
	/* The item of a popup of that name, open. */
	QQuickItem *popupItem(const QString &name) const;
};

QQuickItem *TestReaderScreens::popupItem(const QString &name) const
{
	QObject *popup = root_->findChild<QObject *>(name);
	if (!popup || !popup->property("opened").toBool())
		return nullptr;
	return popup->property("contentItem").value<QQuickItem *>()->parentItem();
}

QQuickItem *TestReaderScreens::showScreen(const QString &screen)
{
	if (screen == "activation") {
		if (!showActivation())
			return nullptr;
		deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	} else if (!showMain())
		return nullptr;
	core_->setLanguageMode("fr");
	window_->resize(1040, 680);
	addLine("l1");
	if (screen == "activation")
		return item("setupPage");
	/* Two lines, each with its forwarding: a Set up… button each. */
	addLine("l2");
	for (const char *line : {"l1", "l2"})
		deliver("forward.state", {{"account", line}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	if (screen == "settings" || screen == "diagnostics" || screen == "keys") {
		root_->setProperty("page", screen == "settings" ? 3 : screen == "diagnostics" ? 4 : 6);
		return item(screen + "Page");
	}
	if (screen == "after-call") {
		const QVariantMap row{{"id", "c7:1"},      {"number", "5145550123"}, {"name", "Bob Roy"},
				      {"dir", "in"},       {"missed", false},        {"elsewhere", false},
				      {"declined", false}, {"started", QDateTime::currentSecsSinceEpoch() - 60},
				      {"duration", 42},    {"account", "l1"},        {"did", "5145550100"}};
		emit core_->callEnded(row);
		return item("afterCallPanel");
	}
	if (screen == "person card") {
		QObject *card = root_->findChild<QObject *>("personCard");
		QMetaObject::invokeMethod(card, "openFor", Q_ARG(QVariant, QString("5145550123")),
					  Q_ARG(QVariant, QString()));
		return QTest::qWaitFor([&] { return popupItem("personCard"); }, 20000) ? popupItem("personCard") : nullptr;
	}
	/* The audio assistant asking whether the ring is heard. */
	QObject *setup = engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	QMetaObject::invokeMethod(setup, "start");
	CoreDouble::answer("audio.setup_devices",
			   {{"ok", true},
			    {"data", QJsonObject{{"outputs", QJsonArray{device("a"), device("b")}},
						 {"inputs", QJsonArray{device("m")}},
						 {"selected", QJsonObject{}}}}});
	if (!QTest::qWaitFor([&] { return popupItem("audioAssistant"); }, 20000))
		return nullptr;
	QMetaObject::invokeMethod(setup, "toggleRing");
	deliver("audio.ring_test", {{"done", true}});
	return QTest::qWaitFor([&] { return item("yesButton") && item("yesButton")->isVisible(); }, 20000)
		       ? popupItem("audioAssistant")
		       : nullptr;
}

void TestReaderScreens::screensAreReadWhole_data()
{
	QTest::addColumn<QString>("screen");
	for (const char *screen : {"activation", "assistant", "settings", "diagnostics", "keys", "after-call",
				   "person card"})
		QTest::newRow(screen) << screen;
}

void TestReaderScreens::screensAreReadWhole()
{
	QFETCH(QString, screen);
	QQuickItem *drawn = showScreen(screen);
	QVERIFY(drawn && drawn->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	screenReaderStarts();

	QSet<QObject *> shown;
	QStringList said;
	for (QAccessibleInterface *o : shownObjects(window_)) {
		shown.insert(o->object());
		for (const QAccessible::Text part : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
			said << spoken(o->text(part));
	}
	QStringList unread;
	for (QQuickItem *text : drawnTexts(drawn))
		if (!isRead(text, shown, said))
			unread << QStringLiteral("%1 \"%2\"").arg(text->objectName(), text->property("text").toString());
	QVERIFY2(unread.isEmpty(), qPrintable("unread:\n" + unread.join('\n') + "\n\n" + readOut(window_)));

	/* A separator drawn between two texts is said as a pause, not read
	 * out as a dot. */
	QStringList dotted;
	for (QAccessibleInterface *o : shownObjects(window_))
		if (isUnder(qobject_cast<QQuickItem *>(o->object()), drawn) && nameOf(o).contains(QChar(0x00B7)))
			dotted << roleName(o->role()) + ": " + nameOf(o);
	QVERIFY2(dotted.isEmpty(), qPrintable("read with a dot:\n" + dotted.join('\n')));

	/* Each control named, and told from the others. */
	QStringList unnamed, twice;
	QSet<QString> seen;
	for (QAccessibleInterface *o : shownObjects(window_)) {
		auto *control = qobject_cast<QQuickItem *>(o->object());
		if (!controlRoles.contains(o->role()) || !control || !isUnder(control, drawn))
			continue;
		const QString reads = roleName(o->role()) + ": " + nameOf(o) + " | " + o->text(QAccessible::Description);
		if (nameOf(o).isEmpty())
			unnamed << reads + " (" + control->objectName() + ")";
		else if (seen.contains(reads))
			twice << reads;
		seen.insert(reads);
	}
	QVERIFY2(unnamed.isEmpty(), qPrintable("unnamed:\n" + unnamed.join('\n')));
	QVERIFY2(twice.isEmpty(), qPrintable("read alike:\n" + twice.join('\n')));
}

/* The row of buttons at the foot of a dialog (Qt's button box) does not
 * read as the tabs of pages; its buttons read. */
void TestReaderScreens::dialogButtonsAreNoTabList()
{
	QVERIFY(show("import QtQuick\nimport QtQuick.Controls.Basic\nimport SvIlo\n"
		     "Window { width: 600; height: 400; visible: true\n"
		     "  ConfirmDialog { title: \"Erase?\"; visible: true\n"
		     "    Button { text: \"Erase\"; DialogButtonBox.buttonRole: Dialog.AcceptRole } } }"));
	screenReaderStarts();
	const auto buttonRead = [this] {
		const QList<QAccessibleInterface *> shown = shownObjects(window_);
		return std::any_of(shown.begin(), shown.end(), [](QAccessibleInterface *o) {
			return o->role() == QAccessible::Button && nameOf(o) == "Erase";
		});
	};
	QTRY_VERIFY2(buttonRead(), qPrintable(readOut(window_)));
	QStringList tabLists;
	for (QAccessibleInterface *o : shownObjects(window_))
		if (o->role() == QAccessible::PageTabList)
			tabLists << o->object()->metaObject()->className();
	QVERIFY2(tabLists.isEmpty(), qPrintable(tabLists.join(", ") + "\n" + readOut(window_)));
}

/* While the assistant's ring plays, the hint under it (how to silence
 * it) reads as a text: only titles read as headings. */
void TestReaderScreens::ringHintIsNoHeading()
{
	QVERIFY(showScreen("assistant"));
	screenReaderStarts();
	QObject *setup = engine_->rootContext()->contextProperty("AudioSetup").value<QObject *>();
	QMetaObject::invokeMethod(setup, "toggleRing");
	QAccessibleInterface *hint = nullptr;
	QTRY_VERIFY2((hint = shownObject(window_, QAccessible::StaticText, "Espace ou Échap la coupe.")),
		     qPrintable(readOut(window_)));
	QVERIFY(!shownObject(window_, QAccessible::Heading, "Espace ou Échap la coupe."));
}

QTEST_MAIN(TestReaderScreens)
#include "tst_readerscreens.moc"
