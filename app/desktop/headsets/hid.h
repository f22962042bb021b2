// A small reader and writer of USB HID report descriptors and reports,
// enough for telephony headsets: the input and output fields that lie in
// telephony application collections, the decoding of input reports and
// the building of indicator (lamp) output reports. Pure computation on
// bytes: no input or output, no Qt, safe on any thread.
//
// A usage is one 32-bit value: the usage page in the upper 16 bits, the
// usage ID in the lower 16 (page 0x0B, Telephony; 0x08, LED; 0x0C,
// Consumer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hid {

using Usage = uint32_t;

constexpr Usage usage(uint16_t page, uint16_t id)
{
	return (Usage(page) << 16) | id;
}

constexpr uint16_t pageOf(Usage u)
{
	return uint16_t(u >> 16);
}

namespace page {
constexpr uint16_t led = 0x08;
constexpr uint16_t telephony = 0x0B;
constexpr uint16_t consumer = 0x0C;
} // namespace page

constexpr Usage hookSwitch = usage(page::telephony, 0x20);
constexpr Usage flash = usage(page::telephony, 0x21);
constexpr Usage phoneMute = usage(page::telephony, 0x2F);
constexpr Usage ringer = usage(page::telephony, 0x9E);
constexpr Usage ledMute = usage(page::led, 0x09);
constexpr Usage ledOffHook = usage(page::led, 0x17);
constexpr Usage ledRing = usage(page::led, 0x18);
constexpr Usage ledHold = usage(page::led, 0x20);

/* Limits that bound what any descriptor can make the parser do. */
constexpr size_t maxDescriptorBytes = 4096; /* the kernel's own limit */
constexpr size_t maxUsages = 4096;          /* per usage list */
constexpr uint64_t maxReportBits = 32768;   /* no field ends past this */
constexpr size_t maxFieldUsages = 65536;    /* usages kept over all fields */

/* One input or output field of a report. */
struct Field {
	uint8_t reportId = 0;     /* 0 when the descriptor declares none */
	uint32_t bitOffset = 0;   /* from the first payload byte */
	uint32_t bitSize = 0;     /* 1 to 32 */
	uint32_t count = 1;       /* slots: 1 for a variable field */
	int32_t logicalMin = 0;
	int32_t logicalMax = 0;
	bool isArray = false;     /* each slot holds an index into usages */
	bool isRelative = false;
	std::vector<Usage> usages; /* variable: exactly one */

	bool lists(Usage u) const;
};

struct Descriptor {
	bool usesReportIds = false; /* every report begins with its ID byte */
	std::vector<Field> inputs;
	std::vector<Field> outputs;
	std::vector<Usage> applications; /* 0 for a collection that named none */

	bool hasInput(Usage u) const;
	bool hasOutput(Usage u) const;
	/* A hook switch or a phone-mute button among the inputs: the one rule
	 * that makes a device a headset. */
	bool isHeadset() const;
};

using Values = std::map<Usage, int32_t>;
using Indicators = std::map<Usage, bool>;
using Report = std::vector<uint8_t>;

/* Never fails: a descriptor cut short gives what was parsed before the
 * incomplete item; one longer than maxDescriptorBytes, or one that would
 * keep more than maxFieldUsages usages in its fields, is refused whole
 * (an empty descriptor). Reads nothing past data + length. */
Descriptor parse(const uint8_t *data, size_t length);

/* One input report as the device sends it, its report ID byte first when
 * the descriptor uses report IDs. */
Values decodeInput(const Descriptor &d, const uint8_t *report, size_t length);

/* The output reports that set the named indicators (on or off; indicators
 * of the same report not named are written off), each beginning with its
 * report ID byte (0 when the descriptor uses none), in ascending report
 * ID order. An empty map gives no report. */
std::vector<Report> encodeOutputs(const Descriptor &d, const Indicators &indicators);

/* "Telephony/Hook Switch" and the like for the usages headsets use, else
 * "0x%04x/0x%04x" with the page and the ID. */
std::string usageName(Usage u);

} // namespace hid
