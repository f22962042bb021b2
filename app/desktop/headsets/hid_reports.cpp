// Input reports into usage values, indicator requests into output
// reports, and the names of usages.
#include "hid.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace hid {

namespace {

/* size bits from payload bit `bit` on, least significant first; bits past
 * the end of the payload read as 0. */
uint32_t readBits(const uint8_t *payload, size_t bytes, uint64_t bit, uint32_t size)
{
	uint32_t value = 0;
	for (uint32_t j = 0; j < size; ++j) {
		const uint64_t b = bit + j;
		if (b / 8 >= bytes)
			break;
		if ((payload[b / 8] >> (b % 8)) & 1)
			value |= uint32_t(1) << j;
	}
	return value;
}

/* The low size bits of value into the report's payload (from byte 1 on);
 * a bit that would fall past the end of the report is not written. */
void writeBits(Report &report, uint64_t bit, uint32_t value, uint32_t size)
{
	for (uint32_t j = 0; j < size; ++j) {
		// Byte 0 of a report is its ID, so payload bit 10 goes to byte 2, bit 2.
		const uint64_t b = bit + j, byte = 1 + b / 8;
		if (byte >= report.size())
			return;
		const uint8_t mask = uint8_t(1u << (b % 8));
		if ((value >> j) & 1)
			report[byte] |= mask;
		else
			report[byte] &= uint8_t(~mask);
	}
}

void decodeVariable(const Field &f, const uint8_t *payload, size_t bytes, Values &values)
{
	uint32_t raw = readBits(payload, bytes, f.bitOffset, f.bitSize);
	// A negative logical minimum marks a signed field, so its top bit is extended: 0xFF in 8 bits
	// becomes -1. The 32-bit case is left out because a shift by 32 is undefined.
	if (f.logicalMin < 0 && f.bitSize < 32 && ((raw >> (f.bitSize - 1)) & 1))
		raw |= ~uint32_t(0) << f.bitSize;
	values[f.usages.front()] = int32_t(raw);
}

void decodeArray(const Field &f, const uint8_t *payload, size_t bytes, Values &values)
{
	// Every usage the array can name starts at 0, so a released button shows as 0 instead of
	// missing. try_emplace leaves a 1 from an earlier field of the report alone.
	for (Usage u : f.usages)
		values.try_emplace(u, 0);
	for (uint32_t slot = 0; slot < f.count; ++slot) {
		const uint64_t bit = f.bitOffset + uint64_t(slot) * f.bitSize;
		if (bit / 8 >= bytes)
			break; /* every later slot reads 0 too */
		// A slot holds a logical value, not a usage: with logicalMin 1, a 3 picks f.usages[2], and
		// a 0 gives -1, which names nothing. 64 bits keep the subtraction from wrapping.
		const int64_t index = int64_t(readBits(payload, bytes, bit, f.bitSize)) - f.logicalMin;
		if (index >= 0 && index < int64_t(f.usages.size()))
			values[f.usages[size_t(index)]] = 1;
	}
}

void encodeField(const Field &f, const Indicators &indicators, Report &report)
{
	if (f.isArray) {
		uint32_t slot = 0;
		// Usages that are on fill the slots in list order; once the slots are used up, the rest go
		// unreported. Slots left over keep the 0 the report was created with.
		for (size_t i = 0; i < f.usages.size() && slot < f.count; ++i) {
			const auto it = indicators.find(f.usages[i]);
			if (it == indicators.end() || !it->second)
				continue;
			// The reverse of decodeArray: with logicalMin 1, f.usages[2] is written as 3.
			writeBits(report, f.bitOffset + uint64_t(slot) * f.bitSize,
				  uint32_t(int64_t(f.logicalMin) + int64_t(i)), f.bitSize);
			++slot;
		}
		return;
	}
	const auto it = indicators.find(f.usages.front());
	if (it == indicators.end())
		return;
	// On is 1, lowered to logicalMax if that is smaller; off is 0, raised to logicalMin if that is
	// larger.
	const int32_t value = it->second ? std::min(f.logicalMax, 1) : std::max(f.logicalMin, 0);
	writeBits(report, f.bitOffset, uint32_t(value), f.bitSize);
}

bool namesAny(const Field &f, const Indicators &indicators)
{
	for (Usage u : f.usages)
		if (indicators.count(u))
			return true;
	return false;
}

} // namespace

Values decodeInput(const Descriptor &d, const uint8_t *report, size_t length)
{
	Values values;
	// Without a first byte there is no ID to match. An empty report of a descriptor without IDs
	// goes on, and its fields decode as 0.
	if (!report || (d.usesReportIds && length == 0))
		return values;
	const uint8_t id = d.usesReportIds ? report[0] : 0;
	const uint8_t *payload = d.usesReportIds ? report + 1 : report;
	const size_t bytes = d.usesReportIds ? length - 1 : length;
	for (const Field &f : d.inputs) {
		if (f.reportId != id)
			continue;
		if (f.isArray)
			decodeArray(f, payload, bytes, values);
		else
			decodeVariable(f, payload, bytes, values);
	}
	return values;
}

std::vector<Report> encodeOutputs(const Descriptor &d, const Indicators &indicators)
{
	// A set, so an ID yields one report however many of its fields are named.
	std::set<uint8_t> ids;
	if (!indicators.empty())
		for (const Field &f : d.outputs)
			if (namesAny(f, indicators))
				ids.insert(f.reportId);
	std::vector<Report> reports;
	for (uint8_t id : ids) {
		uint64_t end = 0;
		// The length comes from all fields of the ID, requested or not, so the report has its full
		// size: fields ending at bit 9 take (9 + 7) / 8 = 2 bytes, plus 1 for the ID.
		for (const Field &f : d.outputs)
			if (f.reportId == id)
				end = std::max(end, f.bitOffset + uint64_t(f.bitSize) * f.count);
		Report report(size_t(1 + (end + 7) / 8), 0);
		report[0] = id;
		for (const Field &f : d.outputs)
			if (f.reportId == id)
				encodeField(f, indicators, report);
		reports.push_back(std::move(report));
	}
	return reports;
}

std::string usageName(Usage u)
{
	static const std::map<Usage, std::string> names = {
		{hookSwitch, "Telephony/Hook Switch"},
		{flash, "Telephony/Flash"},
		{phoneMute, "Telephony/Phone Mute"},
		{ringer, "Telephony/Ringer"},
		{usage(page::telephony, 0x01), "Telephony/Phone"},
		{usage(page::telephony, 0x05), "Telephony/Headset"},
		{usage(page::telephony, 0x24), "Telephony/Redial"},
		{usage(page::telephony, 0x2A), "Telephony/Line"},
		{usage(page::telephony, 0x97), "Telephony/Line Busy Tone"},
		{ledMute, "LED/Mute"},
		{ledOffHook, "LED/Off-Hook"},
		{ledRing, "LED/Ring"},
		{ledHold, "LED/Hold"},
		{usage(page::led, 0x21), "LED/Microphone"},
		{usage(page::consumer, 0x01), "Consumer/Consumer Control"},
		{usage(page::consumer, 0xE9), "Consumer/Volume Up"},
		{usage(page::consumer, 0xEA), "Consumer/Volume Down"},
	};
	const auto it = names.find(u);
	if (it != names.end())
		return it->second;
	// Even an eight-digit page fits: 10 characters, the slash, 6 more and the terminator make 18.
	char text[24];
	std::snprintf(text, sizeof text, "0x%04x/0x%04x", unsigned(pageOf(u)), unsigned(u & 0xFFFF));
	return text;
}

} // namespace hid
