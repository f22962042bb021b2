/*
 * Encodes HID report descriptors and chains them into sample devices. Items with data go through
 * item(); global() and local() first pick the data size, while raw() and bytes() append what they
 * are given. The order of a chain matters: page, logical range, report size, count and ID stay in
 * force until changed, even past the end of a collection, while usages last only until the next
 * main item.
 */
#include "descriptors.h"

// The prefix byte packs tag, type and size code, and the data follows low byte first:
// reportSize(1) is global tag 7 with one byte, so 75 01.
Items &Items::item(int type, int tag, uint32_t data, int size)
{
	// The code has two bits, so four bytes are written as 3.
	const int code = size == 4 ? 3 : size;
	data_.append(char((tag << 4) | (type << 2) | code));
	for (int i = 0; i < size; ++i)
		data_.append(char((data >> (8 * i)) & 0xFF));
	return *this;
}

Items &Items::raw(uint8_t byte)
{
	data_.append(char(byte));
	return *this;
}

Items &Items::bytes(const QByteArray &more)
{
	data_.append(more);
	return *this;
}

Items &Items::global(int tag, int64_t data)
{
	/* The shortest size that holds the value, signed for a negative one. */
	if (data >= -128 && data <= 127)
		return item(1, tag, uint32_t(data), 1);
	// Values from 128 to 255 take one unsigned byte: 255 goes out as FF, the same byte as -1.
	if (data >= 0 && data <= 0xFF)
		return item(1, tag, uint32_t(data), 1);
	if (data >= -32768 && data <= 0xFFFF)
		return item(1, tag, uint32_t(data), 2);
	return item(1, tag, uint32_t(data), 4);
}

Items &Items::local(int tag, uint32_t data)
{
	return item(2, tag, data, data > 0xFFFF ? 4 : data > 0xFF ? 2 : 1);
}

namespace descriptors {

namespace {

constexpr uint16_t telephony = 0x0B, led = 0x08, consumer = 0x0C;
// A usage number counts only with its page: 0x20 is hookSwitch on the telephony page and ledHold
// on the LED page.
constexpr uint32_t headset = 0x05, phone = 0x01, hookSwitch = 0x20, flash = 0x21,
		   phoneMute = 0x2F, lineBusyTone = 0x97, ringer = 0x9E;
constexpr uint32_t ledMute = 0x09, ledOffHook = 0x17, ledRing = 0x18, ledHold = 0x20;

} // namespace

QByteArray example()
{
	return Items()
		.page(telephony).usage(headset).application()
		.usage(hookSwitch).usage(phoneMute).logical(0, 1).reportSize(1).reportCount(2)
		.input(bits::variable)
		.reportCount(6).input(bits::constant)
		.page(led).usage(ledOffHook).usage(ledMute).reportCount(2).output(bits::variable)
		.reportCount(6).output(bits::constant)
		.end();
}

QByteArray jabra()
{
	// The ringer is a telephony usage, so the page switches back before it; it takes output bit 4,
	// after the four lamps.
	return Items()
		.page(consumer).usage(0x01).application()
		.reportId(1).logical(0, 1).reportSize(1)
		.usage(0xE9).usage(0xEA).reportCount(2).input(bits::variable)
		.reportCount(6).input(bits::constant)
		.end()
		.page(telephony).usage(headset).application()
		.reportId(2).logical(0, 1).reportSize(1)
		.usage(hookSwitch).usage(lineBusyTone).reportCount(2).input(bits::variable)
		.usage(phoneMute).usage(flash).reportCount(2).input(bits::variable | bits::relative)
		.reportCount(4).input(bits::constant)
		.page(led).usage(ledOffHook).usage(ledRing).usage(ledMute).usage(ledHold)
		.reportCount(4).output(bits::variable)
		.page(telephony).usage(ringer).reportCount(1).output(bits::variable)
		.reportCount(3).output(bits::constant)
		.end();
}

QByteArray poly()
{
	// The vendor collection sets range, size and count anew, as the one-bit fields above would
	// otherwise carry over.
	return Items()
		.page(telephony).usage(phone).application()
		.reportId(3).logical(0, 1).reportSize(1)
		.usage(hookSwitch).reportCount(1).input(bits::variable)
		.usage(phoneMute).usage(flash).reportCount(2).input(bits::variable | bits::relative)
		.reportCount(5).input(bits::constant)
		.page(led).usage(ledOffHook).usage(ledMute).usage(ledRing).reportCount(3)
		.output(bits::variable)
		.reportCount(5).output(bits::constant)
		.end()
		.page(0xFFA0).usage(0x01).application()
		.reportId(4).logical(0, 255).reportSize(8).reportCount(32)
		.usage(0x01).input(bits::variable)
		.usage(0x02).output(bits::variable)
		.end();
}

QByteArray epos()
{
	// Three two-bit slots and two bits of padding fill the output byte. A slot holds an index: 1
	// off-hook, 2 ring, 3 mute; 0 is outside the range and names no lamp.
	return Items()
		.page(telephony).usage(headset).application()
		.reportId(1).logical(0, 1).reportSize(1)
		.usage(hookSwitch).usage(phoneMute).usage(flash).reportCount(3)
		.input(bits::variable | bits::relative)
		.reportCount(5).input(bits::constant)
		.page(led).logical(1, 3).reportSize(2).reportCount(3)
		.usage(ledOffHook).usage(ledRing).usage(ledMute).output(bits::array)
		.reportCount(1).output(bits::constant)
		.end();
}

QByteArray yealink()
{
	return Items()
		.page(telephony).usage(headset).application()
		.logical(0, 1).reportSize(1)
		.usage(hookSwitch).usage(phoneMute).usage(flash).reportCount(3)
		.input(bits::variable)
		.reportCount(5).input(bits::constant)
		.page(led).usage(ledOffHook).usage(ledMute).usage(ledRing).usage(ledHold)
		.reportCount(4).output(bits::variable)
		.reportCount(4).output(bits::constant)
		.end();
}

QByteArray keyboard()
{
	// The input report comes to eight bytes: one of modifier bits, one constant and six key slots.
	return Items()
		.page(0x01).usage(0x06).application()
		.page(0x07).usageMin(0xE0).usageMax(0xE7).logical(0, 1).reportSize(1)
		.reportCount(8).input(bits::variable)
		.reportSize(8).reportCount(1).input(bits::constant)
		.page(led).usageMin(0x01).usageMax(0x05).reportSize(1).reportCount(5)
		.output(bits::variable)
		.reportCount(3).output(bits::constant)
		.page(0x07).usageMin(0x00).usageMax(0x65).logical(0, 101).reportSize(8)
		.reportCount(6).input(bits::array)
		.end();
}

QByteArray noLamps()
{
	return Items()
		.page(telephony).usage(headset).application()
		.usage(hookSwitch).logical(0, 1).reportSize(1).reportCount(1).input(bits::variable)
		.reportCount(7).input(bits::constant)
		.end();
}

QByteArray offHookLampOnly()
{
	// The lamp bit still uses the range and report size set for the input.
	return Items()
		.page(telephony).usage(headset).application()
		.usage(hookSwitch).logical(0, 1).reportSize(1).reportCount(1).input(bits::variable)
		.reportCount(7).input(bits::constant)
		.page(led).usage(ledOffHook).reportCount(1).output(bits::variable)
		.reportCount(7).output(bits::constant)
		.end();
}

} // namespace descriptors
