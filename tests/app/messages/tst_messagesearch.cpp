// The text work of the message search: folding, which conversations
// answer a search, and the snippets of the texts found with their match in
// bold, escaped for styled text.
#include "messagesearch.h"

#include <QtTest>

// Checks three pieces of the message search with no page or core: the folding that makes two
// spellings equal, the query that keeps or drops a conversation, and the marking that turns a
// found text into styled text. Each test slot runs once for every row its _data slot adds, and the
// rows hold the rules. Folding comes first because the other two also expect matches that ignore
// accents and capitals, so a change in it can move results in all three tables.
class TestMessageSearch : public QObject
{
	Q_OBJECT

private slots:
	void folded_data();
	void folded();
	void conversationMatch_data();
	void conversationMatch();
	void marked_data();
	void marked();
};

void TestMessageSearch::folded_data()
{
	QTest::addColumn<QString>("a");
	QTest::addColumn<QString>("b");
	QTest::addColumn<bool>("same");

	QTest::newRow("accents and capitals") << "Crème BRÛLÉE" << "creme brulee" << true;
	QTest::newRow("diaeresis") << "Éloïse" << "eloise" << true;
	QTest::newRow("decomposed already") << "E\u0301lise" << "elise" << true;
	QTest::newRow("cedilla") << "FRANÇOIS" << "francois" << true;
	QTest::newRow("Greek tonos") << "Άλφα" << "αλφα" << true;
	QTest::newRow("Hebrew points dropped") << "שָׁלוֹם" << "שלום" << true;
	QTest::newRow("emoji kept") << "😀 Party" << "😀 party" << true;
	// Folding drops marks and capitals but never turns one letter into two: the single "ﬁ"
	// character and "ß" stay as they are, so typing "file" or "strasse" does not find them.
	QTest::newRow("ligature not expanded") << "ﬁle" << "file" << false;
	QTest::newRow("eszett not expanded") << "Straße" << "strasse" << false;
	QTest::newRow("other letters differ") << "cafe" << "cafo" << false;
}

void TestMessageSearch::folded()
{
	QFETCH(QString, a);
	QFETCH(QString, b);
	QFETCH(bool, same);
	// Only equality is checked, not the folded form itself, so folding may choose another form as
	// long as both sides get the same one.
	QCOMPARE(messagesearch::folded(a) == messagesearch::folded(b), same);
}

void TestMessageSearch::conversationMatch_data()
{
	QTest::addColumn<QString>("search");
	QTest::addColumn<QString>("name");
	QTest::addColumn<QString>("peer");
	QTest::addColumn<bool>("kept");

	QTest::newRow("part of the name") << "ab" << "Gabrielle" << "+15145550100" << true;
	QTest::newRow("not in the name") << "ab" << "Marc" << "+15145550100" << false;
	QTest::newRow("accented search") << "Élise" << "Elise Roy" << "" << true;
	QTest::newRow("accented name") << "elise" << "ÉLISE ROY" << "" << true;
	// Digits reach the peer only from three up: "55" does occur in +15145550100, yet the row
	// expects no match, while "555" below matches.
	QTest::newRow("two digits: names only") << "55" << "Marc" << "+15145550100" << false;
	QTest::newRow("two digits in the name") << "55" << "Suite 55" << "+1514" << true;
	QTest::newRow("three digits in the peer") << "555" << "Marc" << "+15145550100" << true;
	QTest::newRow("digits written with punctuation") << "(555) 01" << "Marc" << "+15145550100"
							 << true;
	QTest::newRow("digits taken together") << "5-1-4 5" << "Marc" << "+15145550100" << true;
	QTest::newRow("digits not in the peer") << "(777" << "Marc" << "+15145550100" << false;
	// The search is reduced to 5550100 but the peer keeps its spaces, so the run is not found in
	// it, although the text as typed is there.
	QTest::newRow("peer compared as written") << "555 0100" << "Marc" << "+1 514 555 0100"
						  << false;
	QTest::newRow("extension of a chat address") << "204" << "Reception" << "ext:acme/204"
						     << true;
	QTest::newRow("empty search") << "" << "Anyone" << "" << true;
}

void TestMessageSearch::conversationMatch()
{
	QFETCH(QString, search);
	QFETCH(QString, name);
	QFETCH(QString, peer);
	QFETCH(bool, kept);
	QCOMPARE(messagesearch::ConversationQuery(search).matches(name, peer), kept);
}

void TestMessageSearch::marked_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("q");
	QTest::addColumn<QString>("styled");

	QTest::newRow("cafe bolds Café") << "Café ce matin?" << "cafe" << "<b>Café</b> ce matin?";
	QTest::newRow("capitals kept") << "On se voit CHEZ MOI" << "chez" << "On se voit <b>CHEZ</b> MOI";
	QTest::newRow("accented search on plain text") << "creme brulee" << "Crème"
						       << "<b>creme</b> brulee";
	QTest::newRow("first match only") << "papa" << "PA" << "<b>pa</b>pa";
	QTest::newRow("match at the end") << "Merci Éloïse" << "eloise" << "Merci <b>Éloïse</b>";
	QTest::newRow("markup characters, no match") << "a < b && c > d" << "zz"
						     << "a &lt; b &amp;&amp; c &gt; d";
	QTest::newRow("markup characters around the match")
		<< "<x> & café & <y>" << "café" << "&lt;x&gt; &amp; <b>café</b> &amp; &lt;y&gt;";
	QTest::newRow("markup characters inside the match") << "R&D <team>" << "r&d <t"
							    << "<b>R&amp;D &lt;t</b>eam&gt;";
	QTest::newRow("a bold tag of the sender's own") << "see <b>this</b> now" << "this"
							<< "see &lt;b&gt;<b>this</b>&lt;/b&gt; now";
	QTest::newRow("a search for the tag itself") << "<b>x</b>" << "<b>" << "<b>&lt;b&gt;</b>x&lt;/b&gt;";
	// The match is looked for in the raw text and each part is escaped afterwards. Escaping first
	// would turn the sender's "&lt;" into "&amp;lt;" and the search "&lt" would miss it.
	QTest::newRow("entity written by the sender") << "&amp; &lt;" << "&lt" << "&amp;amp; <b>&amp;lt</b>;";
	// "e" and its separate accent are two characters that fold to one, so positions in the folded
	// text no longer fit the original. Such a text is escaped and gets no bold at all, even for a
	// plain word like "ici".
	QTest::newRow("separate combining accent")
		<< QString("Cafe\u0301 ici") << "ici" << QString("Cafe\u0301 ici");
	QTest::newRow("dotted capital I") << QString("\u0130stanbul <3") << "istan"
					  << QString("<b>\u0130stan</b>bul &lt;3");
	QTest::newRow("syllables that decompose longer") << "한국어 <3" << "국" << "한국어 &lt;3";
	QTest::newRow("no match") << "Bonjour" << "salut" << "Bonjour";
	QTest::newRow("empty search") << "a<b" << "" << "a&lt;b";
	QTest::newRow("search of a lone accent") << "café" << "\u0301" << "café";
	QTest::newRow("empty text") << "" << "x" << "";
	QTest::newRow("emoji before the match") << "😀 café" << "cafe" << "😀 <b>café</b>";
}

void TestMessageSearch::marked()
{
	QFETCH(QString, text);
	QFETCH(QString, q);
	QFETCH(QString, styled);
	QCOMPARE(messagesearch::marked(text, q), styled);
}

QTEST_MAIN(TestMessageSearch)
#include "tst_messagesearch.moc"
