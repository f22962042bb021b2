// The number forms of the bridge against the scripted core: the contact
// name of a number, the text that stands for a caller (and titles a call),
// and numbers written for display, typed or pasted.
#include "core_double.h"
#include "bridge_test.h"
#include "numberforms.h"

#include "../../../core/src/numberkey.h"

#include <QtTest>

// Checks how numbers are read, compared, dialled and shown, partly through the bridge over a
// scripted core and partly by calling the numberforms functions directly. The bridge tests look
// numbers up in the contacts that init() sets before each row. The key tests run the same text
// through the core's own number_dial_key and the interface's numberKey, since a note stored under
// one key must be found under the other.
class TestNumberForms : public BridgeTest
{
	Q_OBJECT

private slots:
	void init();
	void pastedNumber_data();
	void pastedNumber();
	void normalizeNumber_data();
	void normalizeNumber();
	void prettyNumber_data();
	void prettyNumber();
	void callGoesToTheDialableForm_data();
	void callGoesToTheDialableForm();
	void anExtensionIsToldApart_data();
	void anExtensionIsToldApart();
	void displayFor_data();
	void displayFor();
	void callIsTitledByItsNumber();
	void hasContact_data();
	void hasContact();
	void firstRowInModelOrderNamesANumber();
	void numberKeys_data();
	void numberKeys();
	void coreKeyAgreesOnEveryCharacter();
	void coreKeyAgreesOnBrokenText_data();
	void coreKeyAgreesOnBrokenText();
};

namespace {

/* The core's key of the text (in UTF-8, as commands carry it). */
QString coreKey(const QByteArray &utf8)
{
	// The core gets a C string, so the text ends at its first NUL; the result is read back as
	// UTF-8.
	return QString::fromStdString(number_dial_key(utf8.constData()));
}

} // namespace

// Qt Test runs this before every data row. The four contacts cover the cases the lookups tell
// apart: a real name, a name that is only the number, an empty name, and a short extension.
void TestNumberForms::init()
{
	BridgeTest::init();
	setContacts({contactRecord("1", "Ann Lee", {"5550100111"}),
		     contactRecord("2", "5550100222", {"5550100222"}),
		     contactRecord("3", "", {"5550100333"}),
		     contactRecord("4", "Desk", {"204"})});
}

void TestNumberForms::pastedNumber_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("number");

	QTest::newRow("ten digits in a sentence") << "Call me at 555-010-0100 tomorrow" << "5550100100";
	QTest::newRow("first of two long numbers")
		<< "Office 514 555 0100, cell 438 555 0199" << "5145550100";
	// The 4 is dropped and the separate 555 0100 is joined across its blank into seven digits.
	QTest::newRow("stray digit skipped") << "Room 4: call 555 0100 today" << "5550100";
	QTest::newRow("two-digit extension") << "Ext. 42 please" << "42";
	// A long number wins over a short one even when it comes later: 42 is passed over for
	// 5550100100.
	QTest::newRow("long number after an extension") << "ext 42 or 555 010 0100" << "5550100100";
	// What follows the at sign doesn't count, or the host and port would offer more digits than
	// the 204 that is meant.
	QTest::newRow("host after the at sign") << "sip:204@10.0.0.15:5060" << "204";
	QTest::newRow("long digits after the at sign") << "ext 42@5550100100.example" << "42";
	QTest::newRow("tel address") << "  tel:+1-555-010-0100  " << "+15550100100";
	QTest::newRow("international with plus") << "+44 20 7946 0958" << "+442079460958";
	QTest::newRow("feature code") << "dial *98 now" << "*98";
	QTest::newRow("no-break spaces") << QString("555\u00a0010\u00a00100") << "5550100100";
	QTest::newRow("cut to 32 digits") << QString(40, '7') << QString(32, '7');
	// The plus isn't counted in the limit: 40 sevens become 32, and the result is 33 characters
	// long.
	QTest::newRow("cut to 32 after the plus") << "+" + QString(40, '7') << "+" + QString(32, '7');
	// Two digits are the least that make a number here: 42 above is taken, 5 is not.
	QTest::newRow("one digit alone") << "call me at 5" << "";
	QTest::newRow("no digits") << "call me later" << "";
	QTest::newRow("empty") << "" << "";
}

void TestNumberForms::pastedNumber()
{
	QFETCH(QString, text);
	QFETCH(QString, number);
	QCOMPARE(bridge_->pastedNumber(text), number);
}

void TestNumberForms::normalizeNumber_data()
{
	QTest::addColumn<QString>("text");
	QTest::addColumn<QString>("number");

	QTest::newRow("plus, blanks, parentheses, dash") << " +1 (555) 010-0100 " << "+15550100100";
	QTest::newRow("dots") << "555.010.0100" << "5550100100";
	QTest::newRow("slash") << "555/010 0100" << "5550100100";
	QTest::newRow("extension") << "204" << "204";
	// One letter is enough to make the text a name: the blanks at its ends go, the one inside
	// stays.
	QTest::newRow("a letter keeps the text") << " 555 ann " << "555 ann";
	QTest::newRow("name") << "Ann Lee" << "Ann Lee";
	QTest::newRow("address") << "sip:ann@example.com" << "sip:ann@example.com";
	QTest::newRow("feature code") << "*98" << "*98";
	// With no digit to go with it the plus is still kept, so typing a number can begin with it.
	QTest::newRow("plus alone") << "+" << "+";
	QTest::newRow("empty") << "   " << "";
}

void TestNumberForms::normalizeNumber()
{
	QFETCH(QString, text);
	QFETCH(QString, number);
	QCOMPARE(bridge_->normalizeNumber(text), number);
}

void TestNumberForms::prettyNumber_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("shown");

	QTest::newRow("ten digits") << "5550100100" << "(555) 010-0100";
	// The dots are replaced, not kept: the ten digits are grouped afresh as 3, 3 and 4.
	QTest::newRow("ten digits with dots") << "555.010.0100" << "(555) 010-0100";
	QTest::newRow("country code with plus") << "+1 555 010 0100" << "(555) 010-0100";
	QTest::newRow("country code with dashes") << "1-555-010-0100" << "(555) 010-0100";
	// Eleven digits lose their first only when it is 1; here it is 2, so the number is shown as it
	// came.
	QTest::newRow("eleven digits not after 1") << "25550100100" << "25550100100";
	// A number outside the ten-digit form keeps the blanks it was written with.
	QTest::newRow("international") << "+44 20 7946 0958" << "+44 20 7946 0958";
	QTest::newRow("feature code") << "*98" << "*98";
	QTest::newRow("extension") << "204" << "204";
	QTest::newRow("empty") << "" << "";
}

void TestNumberForms::prettyNumber()
{
	QFETCH(QString, number);
	QFETCH(QString, shown);
	QCOMPARE(bridge_->prettyNumber(number), shown);
}

void TestNumberForms::callGoesToTheDialableForm_data()
{
	QTest::addColumn<QString>("written");
	QTest::addColumn<QString>("dialled");

	QTest::newRow("brackets and dash") << "+1(514)555-0102" << "+15145550102";
	QTest::newRow("blanks around") << " +1 (514) 555-0102 " << "+15145550102";
	QTest::newRow("dots") << "514.555.0102" << "5145550102";
	QTest::newRow("slashes") << "514/555/0102" << "5145550102";
	QTest::newRow("no-break spaces") << QString("514\u00a0555\u00a00102") << "5145550102";
	QTest::newRow("narrow no-break space, en dash")
		<< QString("(514)\u202f555\u20130102") << "5145550102";
	// Digits of another script are dialled as ASCII: U+0665 U+0661 U+0664 becomes 514. numberKey()
	// differs, keeping them as they are.
	QTest::newRow("digits of another script")
		<< QString("\u0665\u0661\u0664\u0665\u0665\u0665\u0660\u0661\u0660\u0662")
		<< "5145550102";
	QTest::newRow("ext. left out") << "514-555-0102 ext. 23" << "5145550102";
	QTest::newRow("Ext left out") << "+1 514 555 0102 Ext 23" << "+15145550102";
	QTest::newRow("x left out") << "(514) 555-0102 x23" << "5145550102";
	QTest::newRow("x without a blank") << "514-555-0102x23" << "5145550102";
	QTest::newRow("poste left out") << "514 555-0102 poste 23" << "5145550102";
	// The feature code is part of what is dialled, so *67 and the ten digits run together with the
	// star in front.
	QTest::newRow("feature code before a number") << "*67 514 555 0102" << "*675145550102";
	QTest::newRow("feature code with hash") << "*98#" << "*98#";
	QTest::newRow("extension") << "204" << "204";
	QTest::newRow("tel address") << "TEL:+1 (514) 555-0102" << "+15145550102";
	// The ;ext= parameter is left out like a written "ext."; extensionOf() gives it back in the
	// next table.
	QTest::newRow("tel address with its extension") << "tel:+1-514-555-0102;ext=23" << "+15145550102";
	QTest::newRow("callto address") << "callto:514.555.0102" << "5145550102";
	// Brackets and dashes may belong to the user part of an address, so only blanks are taken out
	// of one.
	QTest::newRow("sip address stays") << "sip:+1(514)555-0102@example.com"
					   << "sip:+1(514)555-0102@example.com";
	QTest::newRow("address loses its blanks") << "sip:ann @example.com" << "sip:ann@example.com";
	QTest::newRow("name loses its blanks") << " zed q " << "zedq";
	// Letters that aren't an extension mark make the text a name, and a name keeps its dashes.
	QTest::newRow("vanity letters are a name") << "1-800-FLOWERS" << "1-800-FLOWERS";
}

void TestNumberForms::callGoesToTheDialableForm()
{
	QFETCH(QString, written);
	QFETCH(QString, dialled);
	QCOMPARE(numberforms::dialableNumber(written), dialled);

	/* Every page's call goes through the bridge's dial. */
	addLine();
	// The number is read from the caller_id.suggest command that dialling sends, so the bridge
	// must give the same form as the function called directly.
	bridge_->dial(written, QString(), QString());
	QCOMPARE(CoreDouble::lastCommand("caller_id.suggest").value("to").toString(), dialled);
}

void TestNumberForms::anExtensionIsToldApart_data()
{
	QTest::addColumn<QString>("written");
	QTest::addColumn<QString>("extension");

	// The mark needs no blank before it: the text splits into 5145550166 and 12.
	QTest::newRow("ext glued to the number") << "514-555-0166ext12" << "12";
	QTest::newRow("ext.") << "514-555-0102 ext. 23" << "23";
	QTest::newRow("Ext") << "+1 514 555 0102 Ext 23" << "23";
	QTest::newRow("x") << "(514) 555-0102 x23" << "23";
	QTest::newRow("poste") << "514 555-0102 poste 204" << "204";
	QTest::newRow("digits of another script")
		<< QString("514 555 0102 x\u0662\u0663") << "23";
	QTest::newRow("tel address") << "tel:+1-514-555-0102;ext=23" << "23";
	QTest::newRow("none") << "514-555-0102" << "";
	// Without a number in front, the digits are what is dialled and nothing is left over.
	QTest::newRow("an extension alone is the number") << "204" << "";
	// "ext 12" counts only after a number; after a name it is part of the name.
	QTest::newRow("a name") << "Jean ext 12" << "";
	QTest::newRow("a sip address") << "sip:204@example.com" << "";
}

/* What a call leaves out of the number, for the user to dial once
 * answered. */
void TestNumberForms::anExtensionIsToldApart()
{
	QFETCH(QString, written);
	QFETCH(QString, extension);
	QCOMPARE(numberforms::extensionOf(written), extension);
}

void TestNumberForms::displayFor_data()
{
	QTest::addColumn<QString>("peer");
	QTest::addColumn<QString>("peerName");
	QTest::addColumn<QString>("shown");

	QTest::newRow("contact's name over the caller name")
		<< "sip:5550100111@127.0.0.1" << "WIRELESS CALLER" << "Ann Lee";
	QTest::newRow("contact written with +1 and blanks") << "+1 555 010 0111" << "" << "Ann Lee";
	// A contact name made of digits says no more than the number, so a caller name in words is
	// preferred.
	QTest::newRow("caller name over a contact named by digits")
		<< "sip:5550100222@127.0.0.1" << "Bob Roy" << "Bob Roy";
	QTest::newRow("contact named by digits, no caller name")
		<< "sip:5550100222@127.0.0.1" << "" << "5550100222";
	// The caller name is also just the number, so neither name helps and the plain digits are
	// shown.
	QTest::newRow("contact named by digits, caller name a number")
		<< "sip:5550100222@127.0.0.1" << "(555) 010-0222" << "5550100222";
	QTest::newRow("unknown number without caller name") << "sip:5551234@127.0.0.1" << "" << "5551234";
	QTest::newRow("unknown number, caller name its digits")
		<< "sip:5551234@127.0.0.1" << "5551234" << "5551234";
	QTest::newRow("unknown number with a caller name") << "sip:5551234@127.0.0.1" << "Zed" << "Zed";
	// If the host's digits were read too, 204 would become 204127001 and no longer match Desk.
	QTest::newRow("extension: the host's digits stay out")
		<< "sip:204@127.0.0.1" << "" << "Desk";
	QTest::newRow("secure address") << "sips:204@pbx.example.com" << "" << "Desk";
	QTest::newRow("address without host") << "sip:204" << "" << "Desk";
	QTest::newRow("contact without a name") << "sip:5550100333@127.0.0.1" << "" << "5550100333";
	// Nothing stands before the at sign, so the rest of the address is shown instead of an empty
	// title.
	QTest::newRow("at sign first") << "sip:@pbx" << "" << "@pbx";
}

void TestNumberForms::displayFor()
{
	QFETCH(QString, peer);
	QFETCH(QString, peerName);
	QFETCH(QString, shown);
	QCOMPARE(bridge_->displayFor(peer, peerName), shown);
}

void TestNumberForms::callIsTitledByItsNumber()
{
	CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", "c1"}, {"state", "incoming"},
					{"peer", "sip:5551234@127.0.0.1"}, {"account", "a"}});
	// The peer name here only repeats the number, so the contact's name must win.
	CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", "c2"}, {"state", "incoming"},
					{"peer", "sip:5550100111@127.0.0.1"}, {"peer_name", "5550100111"},
					{"account", "a"}});
	QCOMPARE(bridge_->calls()->get("c1").value("display").toString(), QString("5551234"));
	QCOMPARE(bridge_->calls()->get("c2").value("display").toString(), QString("Ann Lee"));
}

void TestNumberForms::hasContact_data()
{
	QTest::addColumn<QString>("number");
	QTest::addColumn<bool>("known");

	QTest::newRow("as stored") << "5550100111" << true;
	QTest::newRow("with punctuation") << "(555) 010-0111" << true;
	QTest::newRow("with the country code") << "+1 555 010 0111" << true;
	// Contact 3 has this number but no name, and that counts as not known.
	QTest::newRow("contact without a name") << "5550100333" << false;
	QTest::newRow("unknown") << "5550100444" << false;
	// The lookup is by number alone: Ann Lee is in the contacts, but "Ann" has no digits to match.
	QTest::newRow("no digits") << "Ann" << false;
	QTest::newRow("empty") << "" << false;
}

void TestNumberForms::hasContact()
{
	QFETCH(QString, number);
	QFETCH(bool, known);
	QCOMPARE(bridge_->hasContact(number), known);
}

void TestNumberForms::firstRowInModelOrderNamesANumber()
{
	// Both rows hold 5550100111, and "Aaron" sorts before "Ann", so the directory entry names the
	// number.
	setDirectory({QJsonObject{{"name", "Aaron Front Desk"}, {"number", "5550100111"}}});
	QCOMPARE(bridge_->displayFor("5550100111", ""), QString("Aaron Front Desk"));
	// A favorite comes ahead of the other rows, which puts Ann Lee before Aaron and changes the
	// name given.
	setContacts({contactRecord("1", "Ann Lee", {"5550100111"}, {{"favorite", true}})});
	QCOMPARE(bridge_->displayFor("5550100111", ""), QString("Ann Lee"));
}

void TestNumberForms::numberKeys_data()
{
	/* The same-number key (last ten dial characters) and the country
	 * form of the spam lists and text messages ("1" before ten digits). */
	QTest::addColumn<QString>("number");
	QTest::addColumn<QString>("key");
	QTest::addColumn<QString>("spamKey");
	QTest::addColumn<QString>("countryForm");

	const QString arabic = QString::fromUtf8("\u0665\u0661\u0664\u0665\u0665\u0665"
						 "\u0660\u0661\u0660\u0660");
	// This seven takes two UTF-16 units. Code that counts QChars instead of characters would get
	// eleven for the ten digits of its row.
	const QString mathsSeven = QString::fromUcs4(U"\U0001D7D5", 1);
	QTest::newRow("ten digits") << "(514) 555-0100" << "5145550100" << "15145550100"
				    << "15145550100";
	QTest::newRow("country code") << "+1 514.555.0100" << "5145550100" << "15145550100"
				      << "15145550100";
	// The key keeps the last ten of 915145550100. The other two forms add "1" only to exactly ten
	// digits, so these twelve stay as they are.
	QTest::newRow("outside-line nine") << "9 1 514 555 0100" << "5145550100"
					   << "915145550100" << "915145550100";
	QTest::newRow("international") << "011 33 1 23 45 67 89" << "3123456789"
				       << "01133123456789" << "01133123456789";
	QTest::newRow("seven digits") << "555-0100" << "5550100" << "5550100" << "5550100";
	// The key keeps the star and the hash; the spam and country forms keep digits only.
	QTest::newRow("feature code") << "*72#" << "*72#" << "72" << "72";
	// The spam key counts these ten digits and puts "1" in front. The country form is empty
	// because no ASCII digit is left to pass to it.
	QTest::newRow("digits of another script kept") << arabic << arabic << "1" + arabic << "";
	// Ten digits for the key and the spam key, but only nine once the non-ASCII seven is removed,
	// so the country form gets no "1".
	QTest::newRow("a digit outside the first plane is one")
		<< QString(9, '7') + mathsSeven << QString(9, '7') + mathsSeven
		<< "1" + QString(9, '7') + mathsSeven << "777777777";
	QTest::newRow("no digits") << "Front Desk" << "" << "" << "";
	QTest::newRow("empty") << "" << "" << "" << "";
}

void TestNumberForms::numberKeys()
{
	QFETCH(QString, number);
	QFETCH(QString, key);
	QFETCH(QString, spamKey);
	QFETCH(QString, countryForm);
	QCOMPARE(numberforms::numberKey(number), key);
	/* The core keeps what the interface looks up by number (the memo
	 * notes) under the same key. */
	QCOMPARE(coreKey(number.toUtf8()), key);
	QCOMPARE(numberforms::spamKey(number), spamKey);
	/* The text-message peers take ASCII digits only. */
	QString ascii = number;
	// Everything but 0 to 9 goes before the call, so a row's country form is that of its ASCII
	// digits.
	ascii.removeIf([](QChar c) { return c < u'0' || c > u'9'; });
	QCOMPARE(numberforms::withCountryCode(ascii), countryForm);
}

/* Every character, between two ASCII digits: a digit of any script, "*"
 * and "#" are kept by both keys, every other character by neither. */
void TestNumberForms::coreKeyAgreesOnEveryCharacter()
{
	int disagree = 0;
	for (char32_t c = 0; c <= 0x10FFFF; ++c) {
		// NUL would end the C string given to the core, and surrogates alone aren't characters and
		// have no valid UTF-8.
		if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
			continue;
		// A kept character gives a key of three characters, a dropped one gives "12". The digits
		// around it also show whether reading goes on correctly afterwards.
		const QString text = u'1' + QString::fromUcs4(&c, 1) + u'2';
		// Every mismatch is counted but only the first five are printed, so a wrong digit table
		// doesn't flood the log.
		if (coreKey(text.toUtf8()) != numberforms::numberKey(text) && ++disagree <= 5)
			qWarning("U+%04X: core %s, interface %s", unsigned(c),
				 qPrintable(coreKey(text.toUtf8())),
				 qPrintable(numberforms::numberKey(text)));
	}
	QCOMPARE(disagree, 0);
}

void TestNumberForms::coreKeyAgreesOnBrokenText_data()
{
	QTest::addColumn<QByteArray>("utf8");

	// C0 B1 is "1" spelled in two bytes, which UTF-8 forbids; a lax decoder would read 12. The
	// literals are split because a hex escape would otherwise take in the digit after it.
	QTest::newRow("overlong digit") << QByteArray("\xc0\xb1" "2");
	// E2 82 begins a three-byte character that never ends. The 3 after it is a character of its
	// own and must not be swallowed as the missing byte.
	QTest::newRow("cut before a digit") << QByteArray("5\xe2\x82" "3");
	QTest::newRow("stray continuation") << QByteArray("4\x80\xbf" "4");
	// ED A0 80 would decode to U+D800, a surrogate, which UTF-8 may not carry.
	QTest::newRow("encoded surrogate") << QByteArray("7\xed\xa0\x80" "7");
	// F4 90 80 80 would be U+110000, one past the end of Unicode.
	QTest::newRow("past the last character") << QByteArray("8\xf4\x90\x80\x80" "8");
	QTest::newRow("lead byte of nothing") << QByteArray("9\xff" "9\xf8" "1");
}

/* UTF-8 that isn't valid, as a file or another program may hand it on:
 * what the interface reads of it gives the core's key. */
void TestNumberForms::coreKeyAgreesOnBrokenText()
{
	QFETCH(QByteArray, utf8);
	QCOMPARE(coreKey(utf8), numberforms::numberKey(QString::fromUtf8(utf8)));
}

QTEST_MAIN(TestNumberForms)
#include "tst_numberforms.moc"
