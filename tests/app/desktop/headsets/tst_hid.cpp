// The HID codec alone: descriptors of real headset shapes and of broken or
// hostile ones, input reports decoded, lamp reports built, usage names.
#include "descriptors.h"
#include "hid.h"

#include <QtTest>

#include <cstring>

#include <memory>

namespace {

// Takes a QByteArray, so an Items chain can be passed straight in by its conversion. The tests
// about bounds use parsedExact instead.
hid::Descriptor parsed(const QByteArray &bytes)
{
	return hid::parse(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
}

/* The bytes in a buffer of exactly their size, so that AddressSanitizer
 * catches any read past the end. */
hid::Descriptor parsedExact(const QByteArray &bytes)
{
	const auto copy = std::make_unique<uint8_t[]>(size_t(bytes.size()) + 1);
	std::memcpy(copy.get(), bytes.constData(), size_t(bytes.size()));
	return hid::parse(copy.get(), size_t(bytes.size()));
}

// The report is given as it comes from the device: with the ID byte in front when the descriptor
// numbers its reports ("\x02\x05" is report 2 holding 0x05), otherwise with data from byte 0.
hid::Values decoded(const hid::Descriptor &d, const QByteArray &report)
{
	return hid::decodeInput(d, reinterpret_cast<const uint8_t *>(report.constData()),
				size_t(report.size()));
}

// Turns the reports into byte arrays that QCOMPARE can compare as a list. The first byte of each
// is the report ID, 0 when the descriptor has no IDs.
QList<QByteArray> encoded(const hid::Descriptor &d, const hid::Indicators &on)
{
	QList<QByteArray> out;
	for (const hid::Report &r : hid::encodeOutputs(d, on))
		out << QByteArray(reinterpret_cast<const char *>(r.data()), qsizetype(r.size()));
	return out;
}

// One word per field, "usage@report:bit", in parse order. Only the first usage is shown, so an
// array field that lists several appears once under its first. front() needs a usage to be there;
// the parser drops fields without one, as globalsAndLocals checks.
QString fieldsText(const std::vector<hid::Field> &fields)
{
	QStringList parts;
	for (const hid::Field &f : fields)
		parts << QString("%1@%2:%3").arg(QString::fromStdString(hid::usageName(f.usages.front())))
				 .arg(f.reportId).arg(f.bitOffset);
	return parts.join(' ');
}

} // namespace

// Lets hid::Values be a column type in decodeValues_data and be fetched by QFETCH.
Q_DECLARE_METATYPE(hid::Values)

class TestHid : public QObject
{
	Q_OBJECT

private slots:
	void exampleHeadset();
	void makersHeadsets_data();
	void makersHeadsets();
	void onlyTelephonyCollectionsCount();
	void brokenDescriptorsKeepWhatCameBefore_data();
	void brokenDescriptorsKeepWhatCameBefore();
	void hostileDescriptorsAreBounded_data();
	void hostileDescriptorsAreBounded();
	void globalsAndLocals();
	void decodeValues_data();
	void decodeValues();
	void encodeLamps();
	void usageNames();
};

// The whole path on one small descriptor without report IDs: parse it, decode a button byte, build
// a lamp report.
void TestHid::exampleHeadset()
{
	const hid::Descriptor d = parsedExact(descriptors::example());
	QVERIFY(!d.usesReportIds);
	QCOMPARE(fieldsText(d.inputs), QString("Telephony/Hook Switch@0:0 Telephony/Phone Mute@0:1"));
	QCOMPARE(fieldsText(d.outputs), QString("LED/Off-Hook@0:0 LED/Mute@0:1"));
	QVERIFY(d.isHeadset());
	// 0x01 has bit 0 set and bit 1 clear: hook switch 1, mute 0. Released buttons are reported as
	// 0, not left out.
	QCOMPARE(decoded(d, QByteArray("\x01", 1)),
		 (hid::Values{{hid::hookSwitch, 1}, {hid::phoneMute, 0}}));
	// The leading 0 stands in the place of the report ID; the lamps start in the second byte,
	// where off-hook is bit 0.
	QCOMPARE(encoded(d, {{hid::ledOffHook, true}, {hid::ledMute, false}}),
		 QList<QByteArray>{QByteArray("\x00\x01", 2)});
}

void TestHid::makersHeadsets_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<QString>("inputs");
	QTest::addColumn<QString>("outputs");
	// One digit per input field, in the order of the inputs column: 1 for a relative field, 0 for
	// an absolute one. "0011" for the Jabra means that mute and flash are relative while the hook
	// switch and busy tone are absolute.
	QTest::addColumn<QString>("relative");
	QTest::newRow("jabra") << descriptors::jabra()
		<< "Telephony/Hook Switch@2:0 Telephony/Line Busy Tone@2:1 "
		   "Telephony/Phone Mute@2:2 Telephony/Flash@2:3"
		<< "LED/Off-Hook@2:0 LED/Ring@2:1 LED/Mute@2:2 LED/Hold@2:3 Telephony/Ringer@2:4"
		<< "0011";
	QTest::newRow("poly") << descriptors::poly()
		<< "Telephony/Hook Switch@3:0 Telephony/Phone Mute@3:1 Telephony/Flash@3:2"
		<< "LED/Off-Hook@3:0 LED/Mute@3:1 LED/Ring@3:2" << "011";
	// The lamps are one array field that lists off-hook, ring and mute, hence a single output
	// here; encodeLamps checks how its slots are filled.
	QTest::newRow("epos") << descriptors::epos()
		<< "Telephony/Hook Switch@1:0 Telephony/Phone Mute@1:1 Telephony/Flash@1:2"
		<< "LED/Off-Hook@1:0" << "111";
	// Report 0 in the expected text means that the descriptor has no report IDs.
	QTest::newRow("yealink") << descriptors::yealink()
		<< "Telephony/Hook Switch@0:0 Telephony/Phone Mute@0:1 Telephony/Flash@0:2"
		<< "LED/Off-Hook@0:0 LED/Mute@0:1 LED/Ring@0:2 LED/Hold@0:3" << "000";
}

void TestHid::makersHeadsets()
{
	QFETCH(QByteArray, descriptor);
	const hid::Descriptor d = parsedExact(descriptor);
	QFETCH(QString, inputs);
	QCOMPARE(fieldsText(d.inputs), inputs);
	QFETCH(QString, outputs);
	QCOMPARE(fieldsText(d.outputs), outputs);
	QFETCH(QString, relative);
	QString rel;
	for (const hid::Field &f : d.inputs)
		rel += f.isRelative ? '1' : '0';
	QCOMPARE(rel, relative);
	QVERIFY(d.isHeadset());
}

void TestHid::onlyTelephonyCollectionsCount()
{
	/* The keyboard's lock lamps and keys are no headset's. */
	const hid::Descriptor keyboard = parsed(descriptors::keyboard());
	// Fields outside telephony are dropped while parsing, so neither decodeInput nor encodeOutputs
	// can meet them.
	QVERIFY(keyboard.inputs.empty() && keyboard.outputs.empty());
	QVERIFY(!keyboard.isHeadset());
	// The collection itself is still recorded: page 0x01, usage 0x06 is the generic desktop page's
	// keyboard.
	QCOMPARE(keyboard.applications, std::vector<hid::Usage>{hid::usage(0x01, 0x06)});
	/* The Jabra's volume keys and the Poly's vendor collection drop out. */
	QVERIFY(!parsed(descriptors::jabra()).hasInput(hid::usage(hid::page::consumer, 0xE9)));
	// Both top-level collections of the Poly are listed, although the vendor one gives no field.
	QCOMPARE(parsed(descriptors::poly()).applications.size(), size_t(2));
	QVERIFY(!parsed(descriptors::poly()).hasInput(hid::usage(0xFFA0, 0x01)));
	/* The example without its collection keeps nothing. */
	QByteArray bare = descriptors::example();
	// Both cuts rely on the byte layout of descriptors::example(): the collection item in bytes 4
	// and 5, its end in the last byte. A change to that descriptor must be followed here.
	bare.remove(4, 2); /* Collection (Application) */
	bare.chop(1);      /* End Collection */
	const hid::Descriptor flat = parsed(bare);
	QVERIFY(flat.inputs.empty() && flat.outputs.empty() && !flat.isHeadset());
	/* A collection that names no telephony usage still counts when one
	 * of its fields lists one. */
	const hid::Descriptor unnamed = parsed(Items()
		.page(0x01).usage(0x00).application()
		.page(0x0B).usage(0x20).logical(0, 1).reportSize(1).reportCount(1)
		.input(bits::variable).end());
	QVERIFY(unnamed.isHeadset());
}

void TestHid::brokenDescriptorsKeepWhatCameBefore_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<QString>("inputs");
	// A complete hook switch field, then a phone mute usage still waiting for its Input item. What
	// each row appends decides whether that usage becomes a second field; the first must survive
	// in every case.
	const QByteArray head = Items()
		.page(0x0B).usage(0x05).application()
		.usage(0x20).logical(0, 1).reportSize(1).reportCount(1).input(bits::variable)
		.usage(0x2F);
	QTest::newRow("empty") << QByteArray() << "";
	QTest::newRow("not a descriptor") << QByteArray("hello, world") << "";
	// 0x81 is an Input item that announces one data byte, and none follows.
	QTest::newRow("cut inside an item")
		<< (head + QByteArray("\x81", 1)) << "Telephony/Hook Switch@0:0";
	// Size code 3 in 0x83 means four data bytes, not three; only two are there.
	QTest::newRow("cut inside a 4-byte item")
		<< (head + QByteArray("\x83\x02\x00", 3)) << "Telephony/Hook Switch@0:0";
	// 0xFE starts a long item: length 0x40, tag 1, then 64 bytes of data of which three exist. The
	// 81 02 at the end lies inside that claimed data, so it must not be read as an Input item.
	QTest::newRow("long item running past the end")
		<< (head + QByteArray("\xFE\x40\x01\x02", 4) + QByteArray("\x81\x02", 2))
		<< "Telephony/Hook Switch@0:0";
	QTest::newRow("long item cut in its header")
		<< (head + QByteArray("\xFE\x01", 2)) << "Telephony/Hook Switch@0:0";
	// Length 2 covers the first 81 02. Parsing goes on at the second one, a real Input item, which
	// gives the waiting phone mute its field at bit 1.
	QTest::newRow("long item skipped whole")
		<< (head + QByteArray("\xFE\x02\x01\x81\x02", 5) + QByteArray("\x81\x02", 2))
		<< "Telephony/Hook Switch@0:0 Telephony/Phone Mute@0:1";
}

void TestHid::brokenDescriptorsKeepWhatCameBefore()
{
	QFETCH(QByteArray, descriptor);
	QFETCH(QString, inputs);
	QCOMPARE(fieldsText(parsedExact(descriptor).inputs), inputs);
}

// The number is the count of input fields expected: 0 where the item or the descriptor is refused,
// otherwise what remains within the limits.
void TestHid::hostileDescriptorsAreBounded_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<int>("inputs");
	// The common start of the rows: a telephony collection that is never closed. Fields count
	// without its end item. Items calls change the object they are made on, so each row works on
	// its own copy.
	const Items phone = Items().page(0x0B).usage(0x05).application();

	// The usage sits 1500 levels down but still belongs to the outer telephony collection. At two
	// bytes a level that is about 3000 bytes, shorter than the last row, which is refused for its
	// length.
	Items deep = phone;
	for (int i = 0; i < 1500; ++i)
		deep.logicalCollection();
	deep.usage(0x20).logical(0, 1).reportSize(1).reportCount(1).input(bits::variable);
	QTest::newRow("deep collections") << deep.bytes() << 1;

	// None of the 1500 pushes is popped; the field after them must still be parsed.
	Items pushes = phone;
	for (int i = 0; i < 1500; ++i)
		pushes.push();
	pushes.usage(0x20).logical(0, 1).reportSize(1).reportCount(1).input(bits::variable);
	QTest::newRow("deep push stack") << pushes.bytes() << 1;

	// item(1, 9, value, size) writes a Report Count (global item, tag 9) with a chosen number of
	// data bytes, for counts above one byte. The padding row below uses it for 0x08000000 values
	// of 32 bits, exactly 2^32 bits.
	QTest::newRow("huge report count") << Items(phone)
		.usage(0x20).logical(0, 1).reportSize(32).item(1, 9, 0xFFFFFFFF, 4)
		.input(bits::variable).bytes() << 0;
	/* Without 64-bit offsets the padding would wrap the offset back to
	 * 0 and the hook switch would land on bit 0. */
	QTest::newRow("padding that would wrap the offset") << Items(phone)
		.reportSize(32).item(1, 9, 0x08000000, 4).input(bits::constant)
		.usage(0x20).logical(0, 1).reportSize(1).reportCount(1).input(bits::variable)
		.bytes() << 0;
	QTest::newRow("zero report size") << Items(phone)
		.usage(0x20).logical(0, 1).reportSize(0).reportCount(8).input(bits::variable)
		.bytes() << 0;
	// 32 bits is the widest value accepted, so 33 drops the field.
	QTest::newRow("report size above 32") << Items(phone)
		.usage(0x20).logical(0, 1).reportSize(33).reportCount(1).input(bits::variable)
		.bytes() << 0;
	// The four-byte usages carry the page in their upper half: 0x0B0001 is page 0x0B, usage 1. An
	// array is one field however many usages it lists, so the range is cut and the field stays.
	QTest::newRow("usage range 1 to 0xFFFF stops at 4096") << Items(phone)
		.usageMin(0x0B0001).usageMax(0x0BFFFF).logical(0, 1).reportSize(1)
		.reportCount(1).input(bits::array).bytes() << 1;
	// 4096 values of 8 bits end exactly at bit 32768, the limit. A variable item gives one field
	// per value, hence 4096.
	QTest::newRow("one field ending at bit 32768") << Items(phone)
		.usage(0x20).logical(0, 1).reportSize(8).item(1, 9, 4096, 2)
		.input(bits::variable).bytes() << 4096;
	// One value more ends at bit 32776, and the whole item is dropped instead of being cut to the
	// 4096 that fit.
	QTest::newRow("one field ending past bit 32768") << Items(phone)
		.usage(0x20).logical(0, 1).reportSize(8).item(1, 9, 4097, 2)
		.input(bits::variable).bytes() << 0;

	/* Every report ID filled with one-bit fields: refused whole rather
	 * than millions of fields. */
	Items flood = phone;
	// 32768 one-bit values fill a report without passing its limit, so only a bound on the total
	// can stop 255 such reports, 8355840 fields. The usage is repeated for each ID because a main
	// item clears the local ones.
	flood.usage(0x20).logical(0, 1).reportSize(1).item(1, 9, 32768, 2);
	for (int id = 1; id < 256; ++id)
		flood.reportId(uint8_t(id)).usage(0x20).input(bits::variable);
	QTest::newRow("fields in every report") << flood.bytes() << 0;

	// The hook switch in front is valid, yet nothing is kept: excess length refuses the descriptor
	// as a whole, unlike the broken ones above.
	QTest::newRow("longer than any device's")
		<< (Items(phone).usage(0x20).logical(0, 1).reportSize(1).reportCount(1)
			    .input(bits::variable).bytes() + QByteArray(4096, '\0')) << 0;
}

void TestHid::hostileDescriptorsAreBounded()
{
	QFETCH(QByteArray, descriptor);
	QFETCH(int, inputs);
	const hid::Descriptor d = parsedExact(descriptor);
	QCOMPARE(int(d.inputs.size()), inputs);
	for (const hid::Field &f : d.inputs) {
		QVERIFY(f.usages.size() <= hid::maxUsages);
		// Widened before multiplying, so that the check itself cannot wrap.
		QVERIFY(f.bitOffset + uint64_t(f.bitSize) * f.count <= hid::maxReportBits);
	}
	// Only the usage range row gives an array. Its list must be filled right up to the limit,
	// which shows that it was cut there and not sooner.
	if (!d.inputs.empty() && d.inputs.front().isArray)
		QCOMPARE(d.inputs.front().usages.size(), hid::maxUsages);
}

void TestHid::globalsAndLocals()
{
	/* Push, another size and report ID, Pop: the earlier ones come back. */
	const hid::Descriptor pushed = parsed(Items()
		.page(0x0B).usage(0x05).application()
		.reportId(1).logical(0, 1).reportSize(1).reportCount(1)
		.push().reportId(2).reportSize(4).pop()
		.usage(0x20).input(bits::variable).usage(0x2F).input(bits::variable).end());
	QCOMPARE(fieldsText(pushed.inputs),
		 QString("Telephony/Hook Switch@1:0 Telephony/Phone Mute@1:1"));
	// With the size of 4 left over from between Push and Pop, this field would be four bits wide.
	QCOMPARE(pushed.inputs.back().bitSize, 1u);

	/* A maximum without a minimum, and a minimum above the maximum, add
	 * no usage; the field is then dropped for want of usages. */
	const hid::Descriptor ranges = parsed(Items()
		.page(0x0B).usage(0x05).application().logical(0, 1).reportSize(1).reportCount(1)
		.usageMax(0x21).input(bits::variable)
		.usageMin(0x21).usageMax(0x20).input(bits::variable)
		.usage(0x2F).input(bits::variable).end());
	// Phone mute is at bit 2, not 0: the two dropped fields still take up their one bit each.
	QCOMPARE(fieldsText(ranges.inputs), QString("Telephony/Phone Mute@0:2"));

	/* Three values, two usages: the last usage stands for the third. */
	const hid::Descriptor three = parsed(Items()
		.page(0x0B).usage(0x05).application().logical(0, 1).reportSize(1).reportCount(3)
		.usage(0x20).usage(0x2F).input(bits::variable).end());
	QCOMPARE(fieldsText(three.inputs),
		 QString("Telephony/Hook Switch@0:0 Telephony/Phone Mute@0:1 "
			 "Telephony/Phone Mute@0:2"));
	// Values holds one entry per usage, and the later field wins. 0x02 sets only the second value,
	// which the third then overwrites with 0; 0x04 sets the third, so mute reads 1.
	QCOMPARE(decoded(three, QByteArray("\x02", 1)).at(hid::phoneMute), 0);
	QCOMPARE(decoded(three, QByteArray("\x04", 1)).at(hid::phoneMute), 1);

	/* A one-byte maximum of 0xFF with minimum 0 is 255. */
	const hid::Descriptor wide = parsed(Items()
		.page(0x0B).usage(0x05).application().item(1, 1, 0, 1).item(1, 2, 0xFF, 1)
		.reportSize(8).reportCount(1).usage(0x20).input(bits::variable).end());
	// Read as signed, 0xFF would be -1 and lie below the minimum. The items are written by hand:
	// global tag 1 is the logical minimum, tag 2 the maximum.
	QCOMPARE(wide.inputs.front().logicalMax, 255);
	/* Feature items make no field and move no offset. */
	const hid::Descriptor feature = parsed(Items()
		.page(0x0B).usage(0x05).application().logical(0, 1).reportSize(1).reportCount(1)
		.usage(0x24).feature(bits::variable).usage(0x20).input(bits::variable).end());
	QCOMPARE(fieldsText(feature.inputs), QString("Telephony/Hook Switch@0:0"));
}

void TestHid::decodeValues_data()
{
	QTest::addColumn<QByteArray>("descriptor");
	QTest::addColumn<QByteArray>("report");
	QTest::addColumn<hid::Values>("values");
	const hid::Usage hook = hid::hookSwitch, mute = hid::phoneMute, fl = hid::flash,
			 busy = hid::usage(0x0B, 0x97);
	// 0x05 is binary 0101: bits 0 and 2 are set, so hook switch and mute are 1, busy tone and
	// flash 0.
	QTest::newRow("numbered report") << descriptors::jabra() << QByteArray("\x02\x05", 2)
		<< hid::Values{{hook, 1}, {busy, 0}, {mute, 1}, {fl, 0}};
	// An unknown report gives no values at all, which differs from all buttons released.
	QTest::newRow("report ID no input uses") << descriptors::jabra()
		<< QByteArray("\x07\x05", 2) << hid::Values{};
	QTest::newRow("numbered, empty") << descriptors::jabra() << QByteArray() << hid::Values{};
	// Only the ID arrived. The report is known, so its fields are present, and the missing data
	// counts as 0.
	QTest::newRow("short report reads zeros") << descriptors::jabra() << QByteArray("\x02", 1)
		<< hid::Values{{hook, 0}, {busy, 0}, {mute, 0}, {fl, 0}};
	// Page, size and count without a logical range; the next two rows add different ranges to it
	// and read the same bits.
	const QByteArray nibble = Items()
		.page(0x0B).usage(0x05).application().reportSize(4).reportCount(1);
	// A negative minimum makes the field signed: binary 1111 in four bits is -1. In the next row,
	// with minimum 0, it is 15.
	QTest::newRow("4 bits, minimum -8") << (Items().bytes(nibble).logical(-8, 7)
		.usage(0x20).input(bits::variable).end().bytes())
		<< QByteArray("\x0F", 1) << hid::Values{{hook, -1}};
	QTest::newRow("4 bits, minimum 0") << (Items().bytes(nibble).logical(0, 15)
		.usage(0x20).input(bits::variable).end().bytes())
		<< QByteArray("\x0F", 1) << hid::Values{{hook, 15}};
	// Slots hold an index into the usage list, counted from the logical minimum 1: 1 is hook
	// switch, 2 phone mute, 3 flash. 0x31 has 1 in the low slot and 3 in the high one, so those
	// two are pressed and mute is 0.
	const QByteArray buttons = Items()
		.page(0x0B).usage(0x05).application().logical(1, 3).reportSize(4).reportCount(2)
		.usage(0x20).usage(0x2F).usage(0x21).input(bits::array).end();
	QTest::newRow("array, two pressed") << buttons << QByteArray("\x31", 1)
		<< hid::Values{{hook, 1}, {fl, 1}, {mute, 0}};
	QTest::newRow("array, slot 0 is no usage") << buttons << QByteArray("\x00", 1)
		<< hid::Values{{hook, 0}, {fl, 0}, {mute, 0}};
	// 15 is above the logical maximum 3 and presses nothing; the other slot holds 0.
	QTest::newRow("array, index out of range") << buttons << QByteArray("\x0F", 1)
		<< hid::Values{{hook, 0}, {fl, 0}, {mute, 0}};
}

void TestHid::decodeValues()
{
	QFETCH(QByteArray, descriptor);
	QFETCH(QByteArray, report);
	QFETCH(hid::Values, values);
	const hid::Descriptor d = parsed(descriptor);
	const auto exact = std::make_unique<uint8_t[]>(size_t(report.size()) + 1);
	std::memcpy(exact.get(), report.constData(), size_t(report.size()));
	QCOMPARE(hid::decodeInput(d, exact.get(), size_t(report.size())), values);
}

void TestHid::encodeLamps()
{
	const hid::Descriptor jabra = parsed(descriptors::jabra());
	// With no lamp named there is no report to send, not one that turns everything off.
	QCOMPARE(encoded(jabra, {}), QList<QByteArray>{});
	/* Report 2 with its ID byte; the ringer at bit 4. */
	QCOMPARE(encoded(jabra, {{hid::ledRing, true}, {hid::ringer, true}}),
		 QList<QByteArray>{QByteArray("\x02\x12", 2)});
	/* Lamps of reports the request doesn't name send nothing. */
	QCOMPARE(encoded(jabra, {{hid::usage(0x08, 0x4B), true}}), QList<QByteArray>{});

	/* An unrelated output in the same report is written 0. */
	const hid::Descriptor mixed = parsed(Items()
		.page(0x0B).usage(0x05).application().logical(0, 1).reportSize(1).reportCount(1)
		.usage(0x20).input(bits::variable)
		.page(0x08).usage(0x09).output(bits::variable).usage(0x4B).output(bits::variable)
		.end());
	// Mute is bit 0 and the unnamed lamp bit 1, so the data byte is 0x01. In the EPOS case below
	// the slots are two bits wide: 2 in the first and 3 in the second make 2 + 12 = 0x0E.
	QCOMPARE(encoded(mixed, {{hid::ledMute, true}}),
		 QList<QByteArray>{QByteArray("\x00\x01", 2)});

	/* Three slots listing off-hook, ring and mute from 1: ring and mute
	 * fill the first two slots with 2 and 3. */
	QCOMPARE(encoded(parsed(descriptors::epos()), {{hid::ledRing, true}, {hid::ledMute, true}}),
		 QList<QByteArray>{QByteArray("\x01\x0E", 2)});

	/* Two reports, in ascending ID order. */
	const hid::Descriptor two = parsed(Items()
		.page(0x0B).usage(0x05).application().logical(0, 1).reportSize(1).reportCount(1)
		.reportId(5).usage(0x20).input(bits::variable)
		.page(0x08).usage(0x09).output(bits::variable)
		.reportId(3).usage(0x17).output(bits::variable).end());
	// Report 5 is declared first but comes out second. Bit offsets start anew in each report, so
	// both lamps are bit 0 of their own.
	QCOMPARE(encoded(two, {{hid::ledMute, true}, {hid::ledOffHook, true}}),
		 (QList<QByteArray>{QByteArray("\x03\x01", 2), QByteArray("\x05\x01", 2)}));
}

void TestHid::usageNames()
{
	QCOMPARE(hid::usageName(hid::usage(0x0B, 0x20)), std::string("Telephony/Hook Switch"));
	QCOMPARE(hid::usageName(hid::usage(0x08, 0x17)), std::string("LED/Off-Hook"));
	QCOMPARE(hid::usageName(hid::usage(0x0C, 0xEA)), std::string("Consumer/Volume Down"));
	QCOMPARE(hid::usageName(hid::usage(0xFF, 0x01)), std::string("0x00ff/0x0001"));
	// The page is known but the usage is not; then the page is written as a number too, instead of
	// mixing a name with a number.
	QCOMPARE(hid::usageName(hid::usage(0x0B, 0x99)), std::string("0x000b/0x0099"));
	QCOMPARE(hid::usageName(hid::usage(0xFFA0, 0x1234)), std::string("0xffa0/0x1234"));
}

// The codec is plain functions over bytes, so no application object or event loop is needed.
QTEST_APPLESS_MAIN(TestHid)
#include "tst_hid.moc"
