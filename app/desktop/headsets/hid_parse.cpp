// The report descriptor parser: one pass over the items, keeping the
// input and output fields of telephony application collections.
#include "hid.h"

#include <algorithm>

namespace hid {

namespace {

enum ItemType { mainItem = 0, globalItem = 1, localItem = 2 };

enum MainTag { input = 8, output = 9, collection = 10, feature = 11, endCollection = 12 };

enum GlobalTag {
	usagePageTag = 0, logicalMinTag = 1, logicalMaxTag = 2, reportSizeTag = 7,
	reportIdTag = 8, reportCountTag = 9, pushTag = 10, popTag = 11
};

enum LocalTag { usageTag = 0, usageMinTag = 1, usageMaxTag = 2 };

constexpr uint8_t longItemPrefix = 0xFE;
constexpr uint32_t applicationCollection = 1;
constexpr uint32_t constantBit = 1, variableBit = 2, relativeBit = 4;
/* Running offsets stop growing here, far past any field's end, so that no
 * count of items can make them wrap around. */
constexpr uint64_t offsetCeiling = uint64_t(1) << 40;

// State set by global items. It persists from one main item to the next, unlike usages_, and push
// and pop save and restore it whole.
struct Globals {
	uint16_t usagePage = 0;
	int32_t logicalMin = 0;
	int32_t logicalMax = 0;
	uint32_t logicalMaxRaw = 0;
	uint32_t reportSize = 0;
	uint32_t reportCount = 0;
	uint8_t reportId = 0;
};

struct Application {
	Usage usage;
	bool telephony;
};

// A field waiting for result() to decide whether its application counts as telephony, which fields
// parsed later can still change.
struct Made {
	Field field;
	int application; /* index into the applications, -1 outside all */
	bool output;
};

// Widens by the item's own size: 0xFF in one byte gives -1, in two bytes 255. An item without data
// gives 0.
int32_t signExtended(uint32_t data, size_t size)
{
	if (size == 1)
		return int8_t(data);
	if (size == 2)
		return int16_t(data);
	return int32_t(data);
}

class Parser
{
public:
	Descriptor run(const uint8_t *data, size_t length);

private:
	void global(unsigned tag, uint32_t data, size_t size);
	void local(unsigned tag, uint32_t data, size_t size);
	/* False when the descriptor is refused. */
	bool main(unsigned tag, uint32_t data);
	bool fields(bool isOutput, uint32_t flags, uint64_t offset);
	Descriptor result() const;

	Globals g_;
	std::vector<Globals> stack_;
	std::vector<Usage> usages_;
	bool minPending_ = false;
	Usage min_ = 0;
	std::vector<Application> apps_;
	// One entry per open collection: the index of the application around it, or -1.
	std::vector<int> nesting_;
	std::vector<Made> made_;
	size_t keptUsages_ = 0;
	// The next free bit by direction (1 for output) and report ID. Each report has its own layout,
	// so items of different IDs may interleave.
	uint64_t offsets_[2][256] = {};
	Descriptor d_;
};

Descriptor Parser::run(const uint8_t *data, size_t length)
{
	if (length > maxDescriptorBytes)
		return {};
	size_t pos = 0;
	while (pos < length) {
		const uint8_t prefix = data[pos];
		if (prefix == longItemPrefix) {
			if (pos + 2 >= length)
				break;
			// A long item has a length byte and a tag byte after its prefix, then the data; all of
			// it is skipped.
			pos += 3 + size_t(data[pos + 1]);
			continue;
		}
		// Size code 3 means four bytes. The bytes 05 0B, for instance, give size 1, type 1 and tag
		// 0, so the usage page becomes 0x0B.
		const size_t size = (prefix & 3) == 3 ? 4 : prefix & 3;
		// pos is below length here, so the subtraction cannot wrap. An item cut short ends the
		// loop, and the fields gathered so far still count.
		if (size > length - pos - 1)
			break;
		uint32_t value = 0;
		for (size_t i = 0; i < size; ++i)
			value |= uint32_t(data[pos + 1 + i]) << (8 * i);
		const unsigned type = (prefix >> 2) & 3, tag = prefix >> 4;
		pos += 1 + size;
		if (type == globalItem)
			global(tag, value, size);
		else if (type == localItem)
			local(tag, value, size);
		else if (type == mainItem && !main(tag, value))
			return {};
	}
	return result();
}

void Parser::global(unsigned tag, uint32_t data, size_t size)
{
	switch (tag) {
	case usagePageTag:
		g_.usagePage = uint16_t(data);
		break;
	case logicalMinTag:
		g_.logicalMin = signExtended(data, size);
		break;
	case logicalMaxTag:
		g_.logicalMax = signExtended(data, size);
		g_.logicalMaxRaw = data;
		break;
	case reportSizeTag:
		g_.reportSize = data;
		break;
	case reportIdTag:
		// The cast also keeps the ID within the 256 entries of offsets_.
		g_.reportId = uint8_t(data);
		d_.usesReportIds = true;
		break;
	case reportCountTag:
		g_.reportCount = data;
		break;
	case pushTag:
		stack_.push_back(g_);
		break;
	case popTag:
		// A pop without a matching push is ignored.
		if (!stack_.empty()) {
			g_ = stack_.back();
			stack_.pop_back();
		}
		break;
	default:
		break;
	}
}

void Parser::local(unsigned tag, uint32_t data, size_t size)
{
	/* The page in force now, not when the main item comes. */
	const Usage value = size == 4 ? data : usage(g_.usagePage, uint16_t(data));
	switch (tag) {
	case usageTag:
		if (usages_.size() < maxUsages)
			usages_.push_back(value);
		break;
	case usageMinTag:
		min_ = value;
		minPending_ = true;
		break;
	case usageMaxTag:
		// The 64-bit counter lets a range end at 0xFFFFFFFF without wrapping, and maxUsages cuts a
		// long range short. A maximum with no pending minimum adds nothing.
		if (minPending_ && min_ <= value)
			for (uint64_t u = min_; u <= value && usages_.size() < maxUsages; ++u)
				usages_.push_back(Usage(u));
		minPending_ = false;
		break;
	default:
		break;
	}
}

bool Parser::main(unsigned tag, uint32_t data)
{
	bool kept = true;
	if (tag == collection) {
		const int parent = nesting_.empty() ? -1 : nesting_.back();
		if (data == applicationCollection) {
			const Usage u = usages_.empty() ? 0 : usages_.front();
			apps_.push_back({u, pageOf(u) == page::telephony});
			d_.applications.push_back(u);
			nesting_.push_back(int(apps_.size()) - 1);
		} else {
			// An inner collection inherits the application around it, so fields nested deeper
			// still belong to that application.
			nesting_.push_back(parent);
		}
	} else if (tag == endCollection) {
		if (!nesting_.empty())
			nesting_.pop_back();
	} else if (tag == input || tag == output) {
		const bool isOutput = tag == output;
		uint64_t &offset = offsets_[isOutput][g_.reportId];
		kept = fields(isOutput, data, offset);
		// Moves on past padding and skipped fields too; otherwise later fields of the same report
		// would be read from the wrong bits.
		offset = std::min(offset + uint64_t(g_.reportCount) * g_.reportSize, offsetCeiling);
	}
	/* Feature items make no fields and move no offset. */
	usages_.clear();
	// Local items apply to one main item only, so a minimum left without its maximum is dropped
	// here.
	minPending_ = false;
	return kept;
}

bool Parser::fields(bool isOutput, uint32_t flags, uint64_t offset)
{
	const uint64_t span = uint64_t(g_.reportCount) * g_.reportSize;
	// Such fields are passed over without refusing the descriptor. The size is checked before the
	// sum, which bounds the span by then.
	if ((flags & constantBit) || g_.reportSize < 1 || g_.reportSize > 32 ||
	    offset + span > maxReportBits || usages_.empty())
		return true;
	Field f;
	f.reportId = g_.reportId;
	f.bitSize = g_.reportSize;
	f.logicalMin = g_.logicalMin;
	// A maximum below the minimum is taken as unsigned: with minimum 0, the single byte 0xFF reads
	// as -1, and the raw value gives 255.
	f.logicalMax = g_.logicalMax < g_.logicalMin ? int32_t(g_.logicalMaxRaw) : g_.logicalMax;
	f.isRelative = flags & relativeBit;
	const int app = nesting_.empty() ? -1 : nesting_.back();
	if (flags & variableBit) {
		// Counted before the fields are made, so the limit bounds the work as well as the result.
		keptUsages_ += g_.reportCount;
		if (keptUsages_ > maxFieldUsages)
			return false;
		for (uint32_t i = 0; i < g_.reportCount; ++i) {
			// One field per slot: size 1 and count 3 at offset 8 give bits 8, 9 and 10. If only
			// two usages were named, the third slot repeats the second.
			f.bitOffset = uint32_t(offset + uint64_t(i) * g_.reportSize);
			f.usages = {usages_[std::min<size_t>(i, usages_.size() - 1)]};
			made_.push_back({f, app, isOutput});
		}
	} else {
		keptUsages_ += usages_.size();
		if (keptUsages_ > maxFieldUsages)
			return false;
		// An array stays a single field whose slots share the whole usage list.
		f.bitOffset = uint32_t(offset);
		f.count = g_.reportCount;
		f.isArray = true;
		f.usages = usages_;
		made_.push_back({std::move(f), app, isOutput});
	}
	return true;
}

// An application counts as telephony by its own usage or by a telephony usage in one of its
// fields, input or output. Fields are picked in a second pass, so one late phone-mute usage also
// keeps the earlier fields of a Consumer application. Fields outside every application are
// dropped.
Descriptor Parser::result() const
{
	std::vector<bool> telephony(apps_.size());
	for (size_t i = 0; i < apps_.size(); ++i)
		telephony[i] = apps_[i].telephony;
	for (const Made &m : made_)
		if (m.application >= 0 &&
		    std::any_of(m.field.usages.begin(), m.field.usages.end(),
				[](Usage u) { return pageOf(u) == page::telephony; }))
			telephony[size_t(m.application)] = true;
	Descriptor d = d_;
	for (const Made &m : made_)
		if (m.application >= 0 && telephony[size_t(m.application)])
			(m.output ? d.outputs : d.inputs).push_back(m.field);
	return d;
}

} // namespace

bool Field::lists(Usage u) const
{
	return std::find(usages.begin(), usages.end(), u) != usages.end();
}

bool Descriptor::hasInput(Usage u) const
{
	return std::any_of(inputs.begin(), inputs.end(), [u](const Field &f) { return f.lists(u); });
}

bool Descriptor::hasOutput(Usage u) const
{
	return std::any_of(outputs.begin(), outputs.end(), [u](const Field &f) { return f.lists(u); });
}

bool Descriptor::isHeadset() const
{
	return hasInput(hookSwitch) || hasInput(phoneMute);
}

Descriptor parse(const uint8_t *data, size_t length)
{
	if (!data)
		return {};
	return Parser().run(data, length);
}

} // namespace hid
