// Report descriptors for the tests, written item by item from the HID
// usage tables (Telephony page 0x0B, LED page 0x08, Consumer page 0x0C):
// the shapes of the telephony headsets of the four makers the udev rules
// name, a keyboard, and small ones for single cases.
#pragma once

#include <QByteArray>

#include <cstdint>

/* Builds a descriptor one short item at a time. */
class Items
{
public:
	Items &page(uint16_t p) { return global(0, p); }
	Items &usage(uint32_t u) { return local(0, u); }
	Items &usageMin(uint32_t u) { return local(1, u); }
	Items &usageMax(uint32_t u) { return local(2, u); }
	Items &logical(int32_t min, int32_t max) { return global(1, min).global(2, max); }
	Items &reportSize(uint32_t bits) { return global(7, bits); }
	Items &reportId(uint8_t id) { return global(8, id); }
	Items &reportCount(uint32_t n) { return global(9, n); }
	Items &push() { return raw(0xA4); }
	Items &pop() { return raw(0xB4); }
	Items &application() { return main(10, 1); }
	Items &logicalCollection() { return main(10, 2); }
	Items &end() { return raw(0xC0); }
	/* Main item bits: 1 constant, 2 variable, 4 relative. */
	Items &input(uint32_t bits) { return main(8, bits); }
	Items &output(uint32_t bits) { return main(9, bits); }
	Items &feature(uint32_t bits) { return main(11, bits); }
	/* One item with its data in exactly size bytes (0, 1, 2 or 4). */
	Items &item(int type, int tag, uint32_t data, int size);
	Items &raw(uint8_t byte);
	Items &bytes(const QByteArray &more);

	QByteArray bytes() const { return data_; }
	operator QByteArray() const { return data_; }

private:
	Items &main(int tag, uint32_t data) { return item(0, tag, data, data > 0xFF ? 2 : 1); }
	Items &global(int tag, int64_t data);
	Items &local(int tag, uint32_t data);

	QByteArray data_;
};

namespace bits {
constexpr uint32_t constant = 1, variable = 2, relative = 4, array = 0;
}

namespace descriptors {

/* The example headset: hook switch and phone mute in bits 0 and 1 of a
 * one-byte input, off-hook and mute lamps in bits 0 and 1 of a one-byte
 * output, no report IDs. */
QByteArray example();
/* Consumer volume keys in report 1; hook switch, line busy tone (absolute),
 * phone mute and flash (relative) in report 2; the off-hook, ring, mute
 * and hold lamps and the ringer in report 2. */
QByteArray jabra();
/* A Phone collection in report 3 with an absolute hook switch, relative
 * mute and flash, three lamps; and a vendor collection in report 4. */
QByteArray poly();
/* Report 1: a hook button, mute and flash that report presses
 * (relative); the off-hook, ring and mute lamps as a three-slot array. */
QByteArray epos();
/* No report IDs: absolute hook switch, mute and flash in bits 0 to 2;
 * the off-hook, mute, ring and hold lamps in bits 0 to 3. */
QByteArray yealink();
/* A keyboard with its lock lamps: no telephony at all. */
QByteArray keyboard();
/* A hook switch and nothing to light. */
QByteArray noLamps();
/* A hook switch and the off-hook lamp alone. */
QByteArray offHookLampOnly();

} // namespace descriptors
