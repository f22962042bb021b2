// Texts with a count ("%n") in both languages: each one's English and
// French catalogues give the singular for 1 and the plural for 3, no
// "(s)" shows anywhere, every such text of the program is in the table
// below, and the contacts page shows its numbers to save that way.
#include "core_double.h"
#include "quick_texts.h"
#include "screen_test.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

// One counted text and what it must become. The context and source together are the key given to
// the translation lookup; the other four are the full results expected for 1 and for 3 in each
// language, with the number already filled in. They point at UTF-8 literals, so the accented ones
// go through QString::fromUtf8 before a comparison.
struct Plural {
	const char *context;
	const char *source;
	const char *en1, *en3, *fr1, *fr3;
};

// Read by two tests: one looks up each row, the other compares the sources with those found in the
// program. Lookup is by context, so a text used in two contexts needs a row for each, as "%n
// photo(s)" has. A "%1" stays as it is in the expected texts, because translating with a count
// fills in "%n" alone.
const Plural plurals[] = {
	{"CallsPanel", "Unmute %n call(s)", "Unmute 1 call", "Unmute 3 calls", "Réactiver le micro de 1 appel",
	 "Réactiver le micro de 3 appels"},
	{"ContactsPage", "%n number(s) to save", "1 number to save", "3 numbers to save",
	 "1 numéro à enregistrer", "3 numéros à enregistrer"},
	{"ConversationRow", "%n unread message(s)", "1 unread message", "3 unread messages",
	 "1 message non lu", "3 messages non lus"},
	{"CoreBridge", "%n min ago", "1 min ago", "3 min ago", "il y a 1 min", "il y a 3 min"},
	{"Diagnostics", "%n problem(s) found", "1 problem found", "3 problems found",
	 "1 problème trouvé", "3 problèmes trouvés"},
	{"Diagnostics", "No problem found, %n check(s) not made", "No problem found, 1 check not made",
	 "No problem found, 3 checks not made", "Aucun problème trouvé, 1 vérification non faite",
	 "Aucun problème trouvé, 3 vérifications non faites"},
	{"Diagnostics", "Works, with %n warning(s)", "Works, with 1 warning", "Works, with 3 warnings",
	 "Fonctionne, avec 1 avertissement", "Fonctionne, avec 3 avertissements"},
	{"Diagnostics", "All %n check(s) passed", "1 check passed", "All 3 checks passed",
	 "1 vérification a réussi", "Les 3 vérifications ont réussi"},
	{"DialerSideLinks", "%n new voicemail(s)", "1 new voicemail", "3 new voicemails",
	 "1 nouveau message vocal", "3 nouveaux messages vocaux"},
	{"LinkOptionsDialog", "%n photo(s)", "1 photo", "3 photos", "1 photo", "3 photos"},
	{"MyLinksDialog", "%n photo(s)", "1 photo", "3 photos", "1 photo", "3 photos"},
	{"MessagesPage",
	 "%n of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.",
	 "1 of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.",
	 "3 of your numbers can't be reached: this computer keeps a live connection for its first %1 numbers only.",
	 "1 de vos numéros n’est pas joignable\u00a0: cet ordinateur garde une connexion en direct pour ses %1 premiers numéros seulement.",
	 "3 de vos numéros ne sont pas joignables\u00a0: cet ordinateur garde une connexion en direct pour ses %1 premiers numéros seulement."},
	{"MessagesPage", "%n numbers can't be reached right now: the service doesn't answer.",
	 "1 number can't be reached right now: the service doesn't answer.",
	 "3 numbers can't be reached right now: the service doesn't answer.",
	 "1 numéro est injoignable pour l’instant\u00a0: le service ne répond pas.",
	 "3 numéros sont injoignables pour l’instant\u00a0: le service ne répond pas."},
	{"MessagesPage", "%n numbers can't be reached: the service refuses their connection.",
	 "1 number can't be reached: the service refuses its connection.",
	 "3 numbers can't be reached: the service refuses their connection.",
	 "1 numéro est injoignable\u00a0: le service refuse sa connexion.",
	 "3 numéros sont injoignables\u00a0: le service refuse leur connexion."},
	{"RailEntry", "%n missed", "1 missed", "3 missed", "1 manqué", "3 manqués"},
	{"RailEntry", "%n new", "1 new", "3 new", "1 nouveau", "3 nouveaux"},
	{"RailEntry", "%n parked", "1 parked", "3 parked", "1 parqué", "3 parqués"},
	{"RailEntry", "%n unread", "1 unread", "3 unread", "1 non lu", "3 non lus"},
	{"TrayIcon", "%n new message(s) in your voicemail.", "1 new message in your voicemail.",
	 "3 new messages in your voicemail.", "1 nouveau message dans votre boîte vocale.",
	 "3 nouveaux messages dans votre boîte vocale."},
	{"TrayIcon", "%n missed call(s)", "1 missed call", "3 missed calls", "1 appel manqué",
	 "3 appels manqués"},
	{"TrayIcon", "%n new voicemail(s)", "1 new voicemail", "3 new voicemails",
	 "1 nouveau message vocal", "3 nouveaux messages vocaux"},
};

/* Every quoted text with "%n" in the program's sources. */
QSet<QString> countedTextsOfTheProgram()
{
	// Matches a whole literal between its quotes. A backslash is taken together with the character
	// after it, so an escaped quote doesn't end the text early. The capture leaves out the quotes
	// and keeps escapes as written in the source.
	static const QRegularExpression quoted(QStringLiteral(R"re("((?:[^"\\]|\\.)*%n(?:[^"\\]|\\.)*)")re"));
	QSet<QString> out;
	QDirIterator it(QStringLiteral(SVILO_APP_DIR), {"*.cpp", "*.h", "*.qml"}, QDir::Files,
			QDirIterator::Subdirectories);
	while (it.hasNext()) {
		QFile file(it.next());
		if (!file.open(QIODevice::ReadOnly))
			continue;
		const QString text = QString::fromUtf8(file.readAll());
		// The loop has no step of its own: next() in the body moves the iterator on. The set keeps
		// a text found in several files once.
		for (auto m = quoted.globalMatch(text); m.hasNext();)
			out.insert(m.next().captured(1));
	}
	return out;
}

/* Call records with that many numbers that no contact has. */
QJsonArray callsFromStrangers(int count)
{
	// Each record gets its own number, so the count of numbers equals the count of records: 3
	// gives 5145550170, 5145550171 and 5145550172. The index is appended as it is, so the numbers
	// keep ten digits for counts up to 10.
	QJsonArray out;
	for (int i = 0; i < count; ++i)
		out.append(QJsonObject{{"id", QStringLiteral("e%1").arg(i)},
				       {"number", QStringLiteral("514555017%1").arg(i)},
				       {"dir", "in"}, {"at", 1.7e12 + i}, {"talk_s", 30},
				       {"outcome", "answered"}});
	return out;
}

} // namespace

class TestPlurals : public ScreenTest
{
	Q_OBJECT

private slots:
	void catalogues_data();
	void catalogues();
	void everyCountedTextIsListed();
	void numbersToSaveOnScreen_data();
	void numbersToSaveOnScreen();
};

// Makes an English and a French row from each table entry, so one wrong form fails under its own
// name and the others still run.
void TestPlurals::catalogues_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<QString>("context");
	QTest::addColumn<QString>("source");
	QTest::addColumn<QString>("one");
	QTest::addColumn<QString>("three");
	for (const Plural &p : plurals) {
		// The source goes in as an argument of the format, not as the format itself, so its "%n"
		// is copied into the row's name as plain text.
		QTest::addRow("en %s %s", p.context, p.source)
			<< "en" << p.context << p.source << QString::fromUtf8(p.en1) << QString::fromUtf8(p.en3);
		QTest::addRow("fr %s %s", p.context, p.source)
			<< "fr" << p.context << p.source << QString::fromUtf8(p.fr1) << QString::fromUtf8(p.fr3);
	}
}

void TestPlurals::catalogues()
{
	QFETCH(QString, lang);
	QFETCH(QString, context);
	QFETCH(QString, source);
	QFETCH(QString, one);
	QFETCH(QString, three);

	core_->setLanguageMode(lang);
	// Checks that the language really changed first; otherwise a failed switch would show up as a
	// wrong translation.
	QCOMPARE(core_->language(), lang);
	// Named variables keep the bytes alive for both lookups, which take plain char pointers.
	const QByteArray c = context.toUtf8(), s = source.toUtf8();
	// The count both picks the form and replaces "%n": for "%n missed" in French, 1 gives "1
	// manqué" and 3 gives "3 manqués".
	QCOMPARE(QCoreApplication::translate(c, s, nullptr, 1), one);
	QCOMPARE(QCoreApplication::translate(c, s, nullptr, 3), three);
}

void TestPlurals::everyCountedTextIsListed()
{
	QSet<QString> listed;
	// Only the source is compared here, since the scan finds the text without its context.
	for (const Plural &p : plurals)
		listed.insert(QString::fromUtf8(p.source));
	const QSet<QString> found = countedTextsOfTheProgram();
	// An empty scan would leave nothing missing and the test would pass without checking anything,
	// so it fails here and prints the folder searched.
	QVERIFY2(!found.isEmpty(), SVILO_APP_DIR);
	const QSet<QString> missing = found - listed;
	QVERIFY2(missing.isEmpty(), qPrintable("counted texts without their forms here: " +
					       QStringList(missing.begin(), missing.end()).join(" | ")));
}

void TestPlurals::numbersToSaveOnScreen_data()
{
	// The count serves twice: as the number of strangers' calls to make and as the number the page
	// must report.
	QTest::addColumn<QString>("lang");
	QTest::addColumn<int>("count");
	QTest::addColumn<QString>("text");
	QTest::newRow("en 1") << "en" << 1 << "1 number to save";
	QTest::newRow("en 3") << "en" << 3 << "3 numbers to save";
	QTest::newRow("fr 1") << "fr" << 1 << QString::fromUtf8("1 numéro à enregistrer");
	QTest::newRow("fr 3") << "fr" << 3 << QString::fromUtf8("3 numéros à enregistrer");
}

void TestPlurals::numbersToSaveOnScreen()
{
	QFETCH(QString, lang);
	QFETCH(int, count);
	QFETCH(QString, text);

	// The language and the call log are set before the page is shown, so the page is built with
	// both in place.
	core_->setLanguageMode(lang);
	CoreDouble::deliver(QJsonObject{{"ev", "calllog.changed"}});
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"enabled", true}, {"entries", callsFromStrangers(count)}}}});
	QVERIFY(showFilled(QStringLiteral("ContactsPage"), 760, 560));
	// Both checks retry until they hold or time out, asking for a new probe or reading the texts
	// again each time. The number is checked before the wording, which tells a wrong count from a
	// wrong translation.
	QTRY_COMPARE(nextProbe("contacts-page").value("toSave").toInt(), count);
	// The list must hold the text as one whole entry, not as part of a longer one; on failure the
	// message lists what the window shows.
	QTRY_VERIFY2(visibleTexts(window_->contentItem()).contains(text),
		     qPrintable(visibleTexts(window_->contentItem()).join(" | ")));
}

QTEST_MAIN(TestPlurals)
#include "tst_plurals.moc"
