// The screens as a screen reader gets them, in French, through Qt's
// accessibility interface: every text that a screen draws is read (as a
// text of its own, a heading, or the name, description or value of the
// control that holds it); every control is named, and no two controls of
// a screen read the same (two "Set up…", two "Turn off"); the screens'
// fields are named by what they ask for; every chooser says what is
// chosen, and says it again when the choice changes.
#include "activation_test.h"
#include "core_double.h"
#include "reader_tree.h"
#include "tab_walk.h"

#include "browser_stub.h"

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

/* Whether a reader reads the drawn text: the text itself is read, or the
 * control that draws it reads it as its label (its own text, caption,
 * shown choice or placeholder), or an object that shows says it (in its
 * name, description or value: a field's label naming the field). */
bool isRead(QQuickItem *text, const QSet<QObject *> &shown, const QStringList &said)
{
	const QString drawn = text->property("text").toString();
	if (shown.contains(text)) {
		/* A count drawn "9:57" is said "9 min 57 s". */
		static const QRegularExpression count(QStringLiteral("\\b(\\d+):0?(\\d+)\\b"));
		const QString name = QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name);
		return name == drawn || name == spoken(drawn) ||
		       name == QString(drawn).replace(count, QStringLiteral("\\1 min \\2 s"));
	}
	for (QQuickItem *up = text->parentItem(); up; up = up->parentItem()) {
		for (const char *own : {"text", "caption", "displayText", "placeholderText"})
			if (shown.contains(up) && up->property(own).toString() == drawn)
				return true;
		/* A mark of one character (a step's "✓") is read by what it
		 * marks, which says it in words. */
		if (drawn.trimmed().size() == 1 && shown.contains(up) &&
		    !QAccessible::queryAccessibleInterface(up)->text(QAccessible::Name).isEmpty())
			return true;
	}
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

/* The controls drawn under from that a reader meets (their Accessible
 * attached gives them a control's role): shown ones, popups' included. */
QList<QQuickItem *> drawnControls(QQuickItem *from)
{
	QList<QQuickItem *> out;
	for (QQuickItem *child : from->childItems()) {
		if (!child->isVisible() || child->opacity() == 0)
			continue;
		for (const QObject *part : child->children())
			if (part->inherits("QQuickAccessibleAttached") &&
			    controlRoles.contains(QAccessible::Role(part->property("role").toInt())))
				out << child;
		out += drawnControls(child);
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
	void aChooserSaysWhatIsChosen();
	void switchesAndTheRailReadTheirState();
	void dialogButtonsAreNoTabList();
	void ringHintIsNoHeading();
	void greyedControlsReadAsDisabled_data();
	void greyedControlsReadAsDisabled();
	void aControlReadsItsStateAsItChanges();
	void fieldsOfAnOptionNotChosenReadNothing();
	void greetingButtonsSayWhichGreeting();
	void formErrorIsAnAlertOnItsField();
	void activationStartsOnItsFirstControlAndSaysItsCount();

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
	const bool setupScreen = screen == "activation" || screen == "sign-in";
	if (setupScreen) {
		if (!showActivation())
			return nullptr;
		deliver("prov.pairing", {{"code", "K7Q2-XM4D"}, {"expires_in", 600}, {"signin", true}});
	} else if (!showMain())
		return nullptr;
	core_->setLanguageMode("fr");
	window_->resize(1040, 680);
	if (screen == "activation")
		return item("setupPage");
	if (screen == "sign-in") {
		/* No browser took the sign-in's address: it is offered to copy. */
		deliver("iam.state", {{"signed_in", false}});
		click(item("signinButton"));
		CoreDouble::answer("iam.login", {{"ok", true}, {"data", QJsonObject{{"url", "https://id.example.com/s1"}}}});
		return QTest::qWaitFor([&] { return item("linkFallback") && item("linkFallback")->isVisible(); }, 20000)
			       ? item("setupPage")
			       : nullptr;
	}
	/* Two lines, each with its mailbox and its forwarding: a Set up…
	 * button each, and a choice of line wherever one is chosen. */
	for (const auto &[line, box] : {std::pair{"l1", 1}, std::pair{"l2", 2}})
		lineState(line, "registered", {{"line", box}});
	for (const char *line : {"l1", "l2"})
		deliver("forward.state", {{"account", line}, {"supported", true}, {"mode", "off"}, {"to", ""}});
	const QMap<QString, int> pages{{"keypad", 0}, {"history", 2}, {"settings", 3}, {"diagnostics", 4},
				       {"voicemail", 5}, {"keys", 6}, {"messages", 7}};
	if (screen == "messages")
		setMessaging(true, true);
	if (screen == "voicemail")
		deliver("voicemail.messages",
			{{"tag", "page"},
			 {"messages", QJsonArray{QJsonObject{{"id", "m1"}, {"line", 1},
							     {"from", QJsonObject{{"number", "5145550123"}, {"name", "Bob Roy"}}},
							     {"received_at", "2026-01-05T09:30:00Z"}, {"duration_ms", 30000},
							     {"read", false}, {"saved", false}}}}});
	/* The voicemail's greetings: two, one with its date, and the name. */
	if (screen == "greetings") {
		root_->setProperty("page", pages.value("voicemail"));
		QQuickItem *tab = nullptr;
		if (!QTest::qWaitFor([&] { return (tab = item("greetingsTab")) && tab->isVisible(); }, 20000))
			return nullptr;
		click(tab);
		deliver("voicemail.greetings",
			{{"slots", QJsonArray{QJsonObject{{"slot", 1}, {"duration_ms", 12000},
							  {"recorded_at", "2026-01-05T09:30:00Z"}},
					      QJsonObject{{"slot", 2}, {"duration_ms", 4000}}}},
			 {"active_slot", 1},
			 {"name", QJsonObject{{"duration_ms", 2000}}}});
		return QTest::qWaitFor([&] { return item("nameRow") && item("nameRow")->isVisible(); }, 20000)
			       ? item("voicemailPage")
			       : nullptr;
	}
	/* The first line's calls forwarded, as the server has not yet said. */
	if (screen == "forward bar") {
		deliver("forward.state", {{"account", "l1"}, {"supported", true}, {"mode", "internal"}, {"to", "200"},
					  {"assumed", true}});
		return QTest::qWaitFor([&] { return item("forwardBanner") && item("forwardBanner")->isVisible(); }, 20000)
			       ? item("forwardBanner")
			       : nullptr;
	}
	if (pages.contains(screen)) {
		root_->setProperty("page", pages.value(screen));
		return item((screen == "keypad" ? QStringLiteral("dialer") : screen) + "Page");
	}
	/* A dialog, opened from the control that opens it. */
	const QMap<QString, std::tuple<int, QString, QString>> dialogs{
		{"features", {0, "featuresLink", "featuresDialog"}},
		{"forwarding", {3, "fwSetUp", "forwardDialog"}},
		{"contact editor", {1, "", "contactEditor"}}};
	if (dialogs.contains(screen)) {
		const auto &[page, opener, dialog] = dialogs.value(screen);
		root_->setProperty("page", page);
		QQuickItem *control = nullptr;
		QObject *made = nullptr;
		/* The editor of the contacts page (a page's objects are not the
		 * window's children), opened as the page opens it. */
		if (opener.isEmpty() && QTest::qWaitFor([&] {
			    return item("contactsPage") && (made = item("contactsPage")->findChild<QObject *>(dialog));
		    }, 20000)) {
			QMetaObject::invokeMethod(made, "openFor", Q_ARG(QVariant, QVariantMap()));
			return QTest::qWaitFor([&] { return made->property("opened").toBool(); }, 20000)
				       ? made->property("contentItem").value<QQuickItem *>()->parentItem()
				       : nullptr;
		}
		if (QTest::qWaitFor([&] { return (control = item(opener)) && control->isVisible(); }, 20000))
			click(control);
		return QTest::qWaitFor([&] { return popupItem(dialog); }, 20000) ? popupItem(dialog) : nullptr;
	}
	if (screen == "call") {
		callState("c1", "established",
			  {{"dir", "out"}, {"peer", "sip:200@127.0.0.1"}, {"display_name", "Support"},
			   {"display_number", "200"}});
		deliver("audio.mic", {{"name", "mic"}, {"description", "Casque"}, {"muted", true}});
		return QTest::qWaitFor([&] { return item("mutedBanner") && item("mutedBanner")->isVisible(); }, 20000)
			       ? item("callsPanel")
			       : nullptr;
	}
	if (screen == "rail") {
		deliver("voicemail.state", {{"account", "l1"}, {"waiting", true}, {"new", 2}, {"old", 0}});
		return item("rail");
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
	for (const char *screen : {"activation", "sign-in", "assistant", "settings", "diagnostics", "keys",
				   "after-call", "person card", "keypad", "features", "forwarding", "history",
				   "messages", "contact editor", "voicemail", "call", "rail", "greetings", "forward bar"})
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
	 * out as a dot; no control's name holds a drawn arrow or mark
	 * ("‹ Settings"); no text reads as one character alone (a step's
	 * mark, "1" or "✓"). */
	QStringList marked;
	static const QRegularExpression marks(QStringLiteral("[\u2039\u203A\u2190-\u21FF\u2713\u2714]"));
	for (QAccessibleInterface *o : shownObjects(window_)) {
		if (!isUnder(qobject_cast<QQuickItem *>(o->object()), drawn))
			continue;
		const QString name = nameOf(o);
		const bool text = o->role() == QAccessible::StaticText || o->role() == QAccessible::Heading;
		if (name.contains(QChar(0x00B7)) || (controlRoles.contains(o->role()) && name.contains(marks)) ||
		    (text && name.trimmed().size() == 1))
			marked << roleName(o->role()) + ": " + name;
	}
	QVERIFY2(marked.isEmpty(), qPrintable("read with a mark:\n" + marked.join('\n')));

	/* Each control named, and told from the others. */
	QStringList unnamed, twice;
	QSet<QString> seen;
	for (QAccessibleInterface *o : shownObjects(window_)) {
		auto *control = qobject_cast<QQuickItem *>(o->object());
		if (!controlRoles.contains(o->role()) || !control || !isUnder(control, drawn))
			continue;
		/* A reader moving by name (its list of buttons) hears the name
		 * alone. */
		const QString reads = roleName(o->role()) + ": " + nameOf(o);
		if (nameOf(o).isEmpty())
			unnamed << reads + " (" + control->objectName() + ")";
		else if (seen.contains(reads))
			twice << reads;
		seen.insert(reads);
	}
	QVERIFY2(unnamed.isEmpty(), qPrintable("unnamed:\n" + unnamed.join('\n')));
	QVERIFY2(twice.isEmpty(), qPrintable("read alike:\n" + twice.join('\n')));

	/* Each chooser says what is chosen, the text that it shows. */
	QStringList silent;
	for (QAccessibleInterface *o : shownOfRole(window_, QAccessible::ComboBox)) {
		auto *box = qobject_cast<QQuickItem *>(o->object());
		const QString chosen = box ? box->property("displayText").toString() : QString();
		if (box && isUnder(box, drawn) && !nameOf(o).contains(chosen))
			silent << nameOf(o) + " (shows \"" + chosen + "\")";
	}
	QVERIFY2(silent.isEmpty(), qPrintable("choosers that don't say their choice:\n" + silent.join('\n')));
}

void TestReaderScreens::greyedControlsReadAsDisabled_data()
{
	QTest::addColumn<QString>("screen");
	/* Each with greyed controls: the forwarding dialog's fields of the
	 * options not chosen, the contact editor's Save while it is empty,
	 * Messages' controls without a conversation, the keypad's Call with
	 * nothing to call, the phone features' "Take my call here" with no
	 * call elsewhere. */
	for (const char *screen : {"contact editor", "messages", "keypad", "features"})
		QTest::newRow(screen) << screen;
}

/* Every control drawn greyed out reads as disabled, with nothing for a
 * reader to press; every other reads as enabled. */
void TestReaderScreens::greyedControlsReadAsDisabled()
{
	QFETCH(QString, screen);
	QQuickItem *drawn = showScreen(screen);
	QVERIFY(drawn && drawn->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	screenReaderStarts();

	QStringList wrong;
	int greyed = 0;
	for (QQuickItem *control : drawnControls(drawn)) {
		QAccessibleInterface *o = QAccessible::queryAccessibleInterface(control);
		const bool disabled = !control->isEnabled();
		greyed += disabled;
		const QAccessibleActionInterface *actions = o->actionInterface();
		const bool pressable = actions && !actions->actionNames().isEmpty();
		if (o->state().disabled != disabled || (disabled && pressable))
			wrong << QStringLiteral("%1 \"%2\" (%3): drawn %4, reads %5%6")
					 .arg(roleName(o->role()), nameOf(o), control->objectName(),
					      disabled ? "greyed" : "usable", o->state().disabled ? "disabled" : "enabled",
					      pressable ? ", pressable" : "");
	}
	QVERIFY2(greyed > 0, "no greyed control on the screen");
	QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
}

/* A control read as it changes: the contact editor's Save, greyed while
 * the form is empty, reads as enabled and can be pressed once a name is
 * typed, and as disabled again once it is erased. */
void TestReaderScreens::aControlReadsItsStateAsItChanges()
{
	QQuickItem *editor = showScreen("contact editor");
	QVERIFY(editor);
	screenReaderStarts();
	QQuickItem *save = itemUnder(editor, "save");
	QVERIFY(save && !save->isEnabled());
	const auto read = [&] { return QAccessible::queryAccessibleInterface(save); };
	QVERIFY(read()->state().disabled);

	type("Bob");
	QTRY_VERIFY(save->isEnabled());
	QVERIFY(!read()->state().disabled);
	QVERIFY(read()->actionInterface());
	QVERIFY(read()->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

	for (int i = 0; i < 3; ++i)
		QTest::keyClick(window_, Qt::Key_Backspace);
	QTRY_VERIFY(!save->isEnabled());
	QVERIFY(read()->state().disabled);
}

/* A chooser reads as what it asks for and what is chosen; the arrow keys
 * choose another item, which it says at once (its name changes, and the
 * reader is told); its open list reads each item. */
void TestReaderScreens::aChooserSaysWhatIsChosen()
{
	screenReaderStarts();
	QVERIFY(show("Window { width: 400; height: 300\n"
		     "  ChoiceBox { objectName: 'box'; label: 'Output'; model: ['Desk speaker', 'Headset'] } }"));
	QQuickItem *box = item("box");
	QAccessibleInterface *read = QAccessible::queryAccessibleInterface(box);
	QVERIFY(read);
	QCOMPARE(read->role(), QAccessible::ComboBox);
	QCOMPARE(read->text(QAccessible::Name), QString("Output, Desk speaker"));

	/* Its name's change, which Qt tells the reader of (a NameChanged
	 * event, which the offscreen platform drops). */
	QObject *attached = nullptr;
	for (QObject *child : box->children())
		if (child->inherits("QQuickAccessibleAttached"))
			attached = child;
	QVERIFY(attached);
	QSignalSpy told(attached, SIGNAL(nameChanged()));
	box->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Down);
	QCOMPARE(box->property("currentIndex").toInt(), 1);
	QCOMPARE(read->text(QAccessible::Name), QString("Output, Headset"));
	QCOMPARE(told.count(), 1);

	QTest::keyClick(window_, Qt::Key_Space);
	QObject *list = box->property("popup").value<QObject *>();
	QTRY_VERIFY(list->property("opened").toBool());
	QStringList named;
	for (QAccessibleInterface *o : shownObjects(window_))
		if (o->object() && o->object()->inherits("QQuickItemDelegate"))
			named << nameOf(o);
	QCOMPARE(named, (QStringList{"Desk speaker", "Headset"}));
}

/* The call card's Mute reads as a switch (a check box: Qt 6.4's bridge
 * has no toggle button), "Mute", on while the call is muted (never a
 * bare "Unmute"), and the muted banner's button says what
 * it turns back on; the rail's entry of the page shown is the selected
 * one, and a badge's count is said in its entry's name. */
void TestReaderScreens::switchesAndTheRailReadTheirState()
{
	QVERIFY(showScreen("call"));
	deliver("audio.mic", {{"name", "mic"}, {"description", "Casque"}, {"muted", false}});
	callState("c1", "established",
		  {{"dir", "out"}, {"peer", "sip:200@127.0.0.1"}, {"display_name", "Support"}, {"muted", true}});
	deliver("voicemail.state", {{"account", "l1"}, {"waiting", true}, {"new", 2}, {"old", 0}});
	/* The call's card and the muted banner both shown. */
	QTRY_VERIFY(item("unmuteButton") && item("unmuteButton")->isVisible());
	QTRY_VERIFY(item("muteButton") && item("muteButton")->isVisible());
	screenReaderStarts();
	const auto read = [](QQuickItem *it) { return QAccessible::queryAccessibleInterface(it); };

	QAccessibleInterface *mute = read(item("muteButton"));
	QVERIFY(mute);
	QCOMPARE(mute->text(QAccessible::Name), QString("Muet"));
	QCOMPARE(mute->role(), QAccessible::CheckBox);
	QVERIFY(mute->state().checkable);
	QVERIFY(mute->state().checked);
	QCOMPARE(read(item("unmuteButton"))->text(QAccessible::Name), QString("Réactiver le micro de 1 appel"));
	deliver("audio.mic", {{"name", "mic"}, {"description", "Casque"}, {"muted", true}});
	QTRY_COMPARE(read(item("unmuteButton"))->text(QAccessible::Name), QString("Réactiver le micro"));
	callState("c1", "established",
		  {{"dir", "out"}, {"peer", "sip:200@127.0.0.1"}, {"display_name", "Support"}, {"muted", false}});
	QTRY_VERIFY(!read(item("muteButton"))->state().checked);
	QCOMPARE(read(item("muteButton"))->text(QAccessible::Name), QString("Muet"));

	QTRY_COMPARE(read(item("voicemailNav"))->text(QAccessible::Name), QString("Boîte vocale, 2 nouveaux"));
	QVERIFY(read(item("dialerNav"))->state().selected);
	QVERIFY(!read(item("voicemailNav"))->state().selected);
	root_->setProperty("page", 5);
	QTRY_VERIFY(read(item("voicemailNav"))->state().selected);
	QVERIFY(!read(item("dialerNav"))->state().selected);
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

/* With a screen reader from before the screen is made, as when it runs
 * when the program starts: the forwarding dialog's "Ask to press a key"
 * check box, of the option not chosen, is not shown, and a reader finds
 * no check box of that name. */
void TestReaderScreens::fieldsOfAnOptionNotChosenReadNothing()
{
	screenReaderStarts();
	QQuickItem *drawn = showScreen("forwarding");
	QVERIFY(drawn && drawn->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QQuickItem *box = itemUnder(drawn, "confirmKey");
	QVERIFY(box && !box->isVisible());
	const QString name = box->property("text").toString();
	QVERIFY(!name.isEmpty());
	QVERIFY2(!shownObject(window_, QAccessible::CheckBox, name), qPrintable(readOut(window_)));
}

/* The greetings in French: each greeting's buttons say which greeting
 * they act on, the recorded name's what it plays; the box that makes a
 * new greeting reads its heading. */
void TestReaderScreens::greetingButtonsSayWhichGreeting()
{
	QQuickItem *page = showScreen("greetings");
	QVERIFY(page);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	screenReaderStarts();
	QStringList buttons;
	for (QAccessibleInterface *o : shownOfRole(window_, QAccessible::Button))
		if (isUnder(qobject_cast<QQuickItem *>(o->object()), page))
			buttons << nameOf(o);
	for (const QString &name :
	     {QStringLiteral("Écouter le message d’accueil 1"), QStringLiteral("Supprimer le message d’accueil 1"),
	      QStringLiteral("Écouter le message d’accueil 2"), QStringLiteral("Supprimer le message d’accueil 2"),
	      QStringLiteral("Écouter votre nom enregistré")})
		QVERIFY2(buttons.contains(name), qPrintable(name + " not among " + buttons.join(" | ")));
	QVERIFY2(shownObject(window_, QAccessible::Heading, QStringLiteral("Nouveau message d’accueil")),
		 qPrintable(readOut(window_)));
}

/* The forwarding dialog's Save with no extension: the error reads as an
 * alert, and the extension field, which takes the keys, says it. */
void TestReaderScreens::formErrorIsAnAlertOnItsField()
{
	QQuickItem *dialog = showScreen("forwarding");
	QVERIFY(dialog);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	screenReaderStarts();
	click(itemUnder(dialog, "optInternal"));
	QQuickItem *field = itemUnder(dialog, "extension");
	QTRY_VERIFY(field->isEnabled());
	QQuickItem *save = itemUnder(dialog, "saveButton");
	save->forceActiveFocus(Qt::TabFocusReason);
	QTest::keyClick(window_, Qt::Key_Space);
	const QString error = QStringLiteral("Entrez un numéro de poste.");
	QTRY_VERIFY2(shownObject(window_, QAccessible::AlertMessage, error), qPrintable(readOut(window_)));
	QCOMPARE(window_->activeFocusItem(), field);
	QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Description), error);
	QCOMPARE(countOf("forward.set"), 0);
}

/* The activation screen puts the keys on its first control as it shows,
 * where a reader starts; its code's count reads in words ("9 min 57 s"),
 * where the screen draws "9:57". */
void TestReaderScreens::activationStartsOnItsFirstControlAndSaysItsCount()
{
	QQuickItem *setup = showScreen("activation");
	QVERIFY(setup);
	QTRY_VERIFY(window_->activeFocusItem() && isUnder(window_->activeFocusItem(), setup) &&
		    window_->activeFocusItem()->activeFocusOnTab());
	screenReaderStarts();
	QQuickItem *validity = itemUnder(setup, "validity");
	QVERIFY(validity && validity->isVisible());
	static const QRegularExpression drawn(QStringLiteral("^Nouveau code dans (\\d+):(\\d\\d)$"));
	const QRegularExpressionMatch shows = drawn.match(validity->property("text").toString());
	QVERIFY2(shows.hasMatch(), qPrintable(validity->property("text").toString()));
	QCOMPARE(QAccessible::queryAccessibleInterface(validity)->text(QAccessible::Name),
		 QStringLiteral("Nouveau code dans %1 min %2 s").arg(shows.captured(1)).arg(shows.captured(2).toInt()));
}

QTEST_MAIN(TestReaderScreens)
#include "tst_readerscreens.moc"
