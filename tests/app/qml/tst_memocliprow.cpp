// The memo clip row over the real bridge: hidden without a clip, its
// length, play and stop as the core reports playback, the voice chips
// (the one chosen last lit, a click plays again with those voices), rows
// of the same clip showing the same, and the deletion behind its
// confirmation; in English and French.
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

QVariantMap clip(const QString &id, QVariant seconds = 12)
{
	QVariantMap c{{"id", id}, {"call", "c-" + id}, {"number", "5145550123"}};
	if (seconds.isValid())
		c.insert("seconds", seconds);
	return c;
}

/* The name that assistive technologies read for the item. */
QString nameOf(QQuickItem *item)
{
	return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name);
}

/* The item's attached tool tip: its "text" and whether it is "visible". */
QObject *tipOf(QQuickItem *item)
{
	for (QObject *child : item->children())
		if (QByteArray(child->metaObject()->className()) == "QQuickToolTipAttached")
			return child;
	return nullptr;
}

/* The text of a voice chip's label. */
QString chipLabel(QQuickItem *chip)
{
	return chip->property("contentItem").value<QQuickItem *>()->property("text").toString();
}

} // namespace

class TestMemoClipRow : public ScreenTest
{
	Q_OBJECT

private slots:
	void hiddenWithoutClip_data();
	void hiddenWithoutClip();
	void length_data();
	void length();
	void chipPlaysWithItsVoices();
	void playAndStopFollowTheCore();
	void refusedPlayStaysOnPlay();
	void rowsOfOneClipAgree();
	void notDeletable();
	void deleteAsksFirst_data();
	void deleteAsksFirst();
	void frenchTexts();

private:
	/* Three rows: "a" and "b" of clip m1, "c" of clip m2. */
	bool showRows();
	QQuickItem *row(const char *name) const { return item(QLatin1String(name)); }
	QQuickItem *in(const char *rowName, const char *name) const
	{
		return item(QLatin1String(name), row(rowName));
	}
	QColor token(const char *name) const
	{
		return QColor(theme_->tokens().value(name).toString());
	}
	/* The chips that are lit in the row, by value. */
	QStringList litChips(const char *rowName) const;
	QObject *confirmation() const { return row("a")->findChild<QObject *>("confirmDelete"); }
};

bool TestMemoClipRow::showRows()
{
	if (!show("Window { width: 520; height: 420\n"
		  " Column { width: parent.width - 20; x: 10; y: 10; spacing: 10\n"
		  "  MemoClipRow { objectName: \"a\"; width: parent.width; clip: ({id: \"m1\", seconds: 12}) }\n"
		  "  MemoClipRow { objectName: \"b\"; width: parent.width; clip: ({id: \"m1\", seconds: 12}) }\n"
		  "  MemoClipRow { objectName: \"c\"; width: parent.width; clip: ({id: \"m2\", seconds: 3}) }\n"
		  " } }"))
		return false;
	return row("a") && row("b") && row("c");
}

QStringList TestMemoClipRow::litChips(const char *rowName) const
{
	QStringList lit;
	for (const char *voice : {"both", "me", "them"})
		if (in(rowName, QByteArray("voice-") + voice)->property("lit").toBool())
			lit << voice;
	return lit;
}

void TestMemoClipRow::hiddenWithoutClip_data()
{
	QTest::addColumn<QVariantMap>("given");

	QTest::newRow("empty") << QVariantMap();
	QTest::newRow("no id") << QVariantMap{{"seconds", 8}, {"call", "c1"}};
	QTest::newRow("empty id") << QVariantMap{{"id", ""}, {"seconds", 8}};
}

void TestMemoClipRow::hiddenWithoutClip()
{
	QFETCH(QVariantMap, given);

	QVERIFY(showRows());
	row("a")->setProperty("clip", given);
	QVERIFY(!row("a")->isVisible());
	for (const char *name : {"memoPlay", "memoLength", "voice-both", "voice-me", "voice-them", "memoDelete"})
		QVERIFY2(!in("a", name)->isVisible(), name);
	QVERIFY(!visibleTexts(window_->contentItem()).isEmpty());
	/* Given a clip again, it shows. */
	row("a")->setProperty("clip", clip("m1"));
	QVERIFY(row("a")->isVisible());
}

void TestMemoClipRow::length_data()
{
	QTest::addColumn<QVariant>("seconds");
	QTest::addColumn<QString>("text");

	QTest::newRow("twelve seconds") << QVariant(12) << "12 s";
	QTest::newRow("no length") << QVariant() << "0 s";
	QTest::newRow("zero") << QVariant(0) << "0 s";
	QTest::newRow("null") << QVariant::fromValue(nullptr) << "0 s";
	QTest::newRow("not a number") << QVariant("long") << "0 s";
}

void TestMemoClipRow::length()
{
	QFETCH(QVariant, seconds);
	QFETCH(QString, text);

	QVERIFY(showRows());
	row("a")->setProperty("clip", clip("m1", seconds));
	QCOMPARE(textOf("memoLength", row("a")), text);
}

void TestMemoClipRow::chipPlaysWithItsVoices()
{
	QVERIFY(showRows());
	/* Before any play request: both voices. */
	QCOMPARE(litChips("a"), QStringList{"both"});
	QQuickItem *them = in("a", "voice-them");
	QCOMPARE(them->property("background").value<QQuickItem *>()->property("color").value<QColor>(),
		 token("surfaceSunken"));

	/* Nothing plays: "Them" plays with the other party alone, lit at once,
	 * before the core has said a word. */
	click(them);
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m1"}, {"voices", "them"}}));
	QCOMPARE(litChips("a"), QStringList{"them"});
	QCOMPARE(litChips("c"), QStringList{"them"});
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	const QImage shot = window_->grabWindow();
	const QPointF inside = them->mapToScene(QPointF(4, them->height() / 2));
	QCOMPARE(shot.pixelColor(inside.toPoint()).name(), token("accentFill").name());
	QCOMPARE(them->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>(),
		 token("textOnFill"));

	/* The play button hands the voices chosen last on. */
	click(in("c", "memoPlay"));
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m2"}, {"voices", "them"}}));
}

void TestMemoClipRow::playAndStopFollowTheCore()
{
	QVERIFY(showRows());
	QQuickItem *play = in("a", "memoPlay");
	QCOMPARE(play->property("iconName").toString(), QString("play"));
	QCOMPARE(nameOf(play), QString("Play the start of the call"));
	QCOMPARE(chipLabel(in("a", "voice-both")), QString("Both"));
	QCOMPARE(chipLabel(in("a", "voice-me")), QString("Me"));
	QCOMPARE(chipLabel(in("a", "voice-them")), QString("Them"));
	/* Its name shows as a tip while the pointer is over it. */
	QObject *tip = tipOf(play);
	QVERIFY(tip);
	QCOMPARE(tip->property("text").toString(), QString("Play the start of the call"));
	QVERIFY(!tip->property("visible").toBool());
	QTest::mouseMove(window_, centreOf(play));
	QTRY_VERIFY(tip->property("visible").toBool());
	QCOMPARE(tipOf(in("a", "memoDelete"))->property("text").toString(), QString("Delete"));

	click(play);
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m1"}, {"voices", "both"}}));
	/* Still "play" until the core says it plays. */
	QCOMPARE(play->property("iconName").toString(), QString("play"));
	deliver("memo.playback", {{"clip", "m1"}, {"state", "playing"}});
	QCOMPARE(play->property("iconName").toString(), QString("stop"));
	QCOMPARE(nameOf(play), QString("Stop"));
	QCOMPARE(tip->property("text").toString(), QString("Stop"));

	/* Another chip while it plays: again from the start, with those
	 * voices. */
	CoreDouble::clearCommands();
	click(in("a", "voice-me"));
	QCOMPARE(argsOf("memo.play"), (QJsonObject{{"clip", "m1"}, {"voices", "me"}}));
	QCOMPARE(countOf("memo.stop"), 0);

	/* The stop button stops it; "play" comes back at the core's word. */
	click(play);
	QCOMPARE(countOf("memo.stop"), 1);
	QCOMPARE(countOf("memo.play"), 1);
	deliver("memo.playback", {{"clip", "m1"}, {"state", "stopped"}});
	QCOMPARE(play->property("iconName").toString(), QString("play"));

	/* Played to its end. */
	click(play);
	deliver("memo.playback", {{"clip", "m1"}, {"state", "playing"}});
	deliver("memo.playback", {{"clip", "m1"}, {"state", "done"}});
	QCOMPARE(play->property("iconName").toString(), QString("play"));
}

void TestMemoClipRow::refusedPlayStaysOnPlay()
{
	QVERIFY(showRows());
	QSignalSpy notices(core_.get(), &CoreBridge::notice);
	click(in("a", "memoPlay"));
	CoreDouble::answer("memo.play", {{"ok", false}, {"error", "bad_file"}});
	QCOMPARE(noticesOf(notices), QStringList{"This recording can't be played."});
	QCOMPARE(in("a", "memoPlay")->property("iconName").toString(), QString("play"));
}

void TestMemoClipRow::rowsOfOneClipAgree()
{
	QVERIFY(showRows());
	click(in("b", "memoPlay"));
	deliver("memo.playback", {{"clip", "m1"}, {"state", "playing"}});
	QCOMPARE(in("a", "memoPlay")->property("iconName").toString(), QString("stop"));
	QCOMPARE(in("b", "memoPlay")->property("iconName").toString(), QString("stop"));
	QCOMPARE(in("c", "memoPlay")->property("iconName").toString(), QString("play"));
	QVERIFY(row("a")->property("playing").toBool());
	QVERIFY(!row("c")->property("playing").toBool());

	/* The other clip starts: the core ends the first one. */
	click(in("c", "memoPlay"));
	QCOMPARE(argsOf("memo.play").value("clip").toString(), QString("m2"));
	deliver("memo.playback", {{"clip", "m1"}, {"state", "stopped"}});
	deliver("memo.playback", {{"clip", "m2"}, {"state", "playing"}});
	QCOMPARE(in("a", "memoPlay")->property("iconName").toString(), QString("play"));
	QCOMPARE(in("c", "memoPlay")->property("iconName").toString(), QString("stop"));
}

void TestMemoClipRow::notDeletable()
{
	QVERIFY(showRows());
	QVERIFY(in("a", "memoDelete")->isVisible());
	row("a")->setProperty("deletable", false);
	QVERIFY(!in("a", "memoDelete")->isVisible());
	/* Where the button was, a click deletes nothing and asks nothing. */
	QVERIFY(clickAt(QPoint(int(row("a")->width()), int(centreOf(in("a", "memoPlay")).y()))));
	QVERIFY(!confirmation()->property("opened").toBool());
	QCOMPARE(countOf("memo.delete"), 0);
}

void TestMemoClipRow::deleteAsksFirst_data()
{
	QTest::addColumn<QString>("answer");
	QTest::addColumn<bool>("deletes");

	QTest::newRow("OK") << "ok" << true;
	QTest::newRow("Cancel") << "cancel" << false;
	QTest::newRow("Escape") << "escape" << false;
	QTest::newRow("a click outside") << "outside" << false;
}

void TestMemoClipRow::deleteAsksFirst()
{
	QFETCH(QString, answer);
	QFETCH(bool, deletes);

	QVERIFY(showRows());
	QSignalSpy deleted(row("a"), SIGNAL(deleted()));
	QObject *dialog = confirmation();
	click(in("a", "memoDelete"));
	QTRY_VERIFY(dialog->property("opened").toBool());
	QCOMPARE(dialog->property("title").toString(), QString("Delete this recording?"));
	const QStringList shown = visibleTexts(window_->contentItem());
	QVERIFY(shown.contains("The start of this call will be erased from this computer."));
	QCOMPARE(textOf("cancelDelete"), QString("Cancel"));
	QCOMPARE(textOf("confirmDeleteOk"), QString("OK"));
	QCOMPARE(countOf("memo.delete"), 0);

	if (answer == "ok")
		click(item("confirmDeleteOk"));
	else if (answer == "cancel")
		click(item("cancelDelete"));
	else if (answer == "escape")
		QTest::keyClick(window_, Qt::Key_Escape);
	else
		QVERIFY(clickAt(QPoint(3, 3)));
	QTRY_VERIFY(!dialog->property("visible").toBool());

	QCOMPARE(countOf("memo.delete"), deletes ? 1 : 0);
	if (deletes)
		QCOMPARE(argsOf("memo.delete"), (QJsonObject{{"clip", "m1"}}));
	QCOMPARE(deleted.count(), deletes ? 1 : 0);
}

void TestMemoClipRow::frenchTexts()
{
	QVERIFY(showRows());
	core_->setLanguageMode("fr");
	deliver("memo.playback", {{"clip", "m2"}, {"state", "playing"}});
	QCOMPARE(chipLabel(in("a", "voice-both")), QString("Les deux"));
	QCOMPARE(chipLabel(in("a", "voice-me")), QString("Moi"));
	QCOMPARE(chipLabel(in("a", "voice-them")), QString("L’autre"));
	QCOMPARE(nameOf(in("a", "memoPlay")), QString("Écouter le début de l’appel"));
	QCOMPARE(nameOf(in("c", "memoPlay")), QString("Arrêter"));
	QCOMPARE(nameOf(in("a", "memoDelete")), QString("Supprimer"));
	QCOMPARE(textOf("memoLength", row("a")), QString("12 s"));

	click(in("a", "memoDelete"));
	QTRY_VERIFY(confirmation()->property("opened").toBool());
	QCOMPARE(confirmation()->property("title").toString(), QString("Supprimer cet enregistrement?"));
	QVERIFY(visibleTexts(window_->contentItem()).contains("Le début de cet appel sera effacé de cet ordinateur."));
	QCOMPARE(textOf("cancelDelete"), QString("Annuler"));
	QCOMPARE(textOf("confirmDeleteOk"), QString("OK"));
}

QTEST_MAIN(TestMemoClipRow)
#include "tst_memocliprow.moc"
