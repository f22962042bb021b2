// HID report descriptors: any bytes parse without reading past their end,
// every field kept stays within the limits, and decoding reports and
// encoding lamps for what was parsed stays within the reports.
#include "hid.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	/* The first half describes, the second is an input report. */
	const size_t half = size / 2;
	const hid::Descriptor d = hid::parse(data, half);
	for (const auto *fields : {&d.inputs, &d.outputs})
		for (const hid::Field &f : *fields) {
			if (f.usages.empty() || f.usages.size() > hid::maxUsages ||
			    f.bitSize < 1 || f.bitSize > 32 ||
			    f.bitOffset + uint64_t(f.bitSize) * f.count > hid::maxReportBits ||
			    (!f.isArray && f.count != 1))
				abort();
		}
	hid::decodeInput(d, data + half, size - half);
	hid::Indicators lamps;
	for (const hid::Field &f : d.outputs)
		for (hid::Usage u : f.usages)
			lamps[u] = (u & 1) != 0;
	for (const hid::Report &r : hid::encodeOutputs(d, lamps))
		if (r.empty() || r.size() > 1 + hid::maxReportBits / 8)
			abort();
	hid::usageName(half ? data[0] << 16 | data[half - 1] : 0);
	return 0;
}
