// Grouping the mixer's entries into physical devices.
#include "devices/devgroups.h"
#include "devices/mixer.h"

namespace {

// Folds the mixer's flat list of entries into one group per physical device, and compares such
// lists. devgroups_build takes an entry's own group key or cuts one from its name, then joins the
// entry to a group with that key or USB port, or starts a new one. The first input and first
// output of a group win, so the list's order matters.
const char *const name_prefixes[] = {
	"alsa_output.", "alsa_input.", "bluez_output.", "bluez_input.",
	"bluez_sink.", "bluez_source.",
};

/* The group of that key, else the one attached where the entry is (the
 * other card of one USB device). */
dev_group *find_group(std::vector<dev_group> &list, const std::string &key,
		      const std::string &port)
{
	for (dev_group &g : list)
		if (g.key == key)
			return &g;
	// Ports are tried only after every key has failed; an empty port must not match, or all
	// entries without one would merge.
	for (dev_group &g : list)
		if (!port.empty() && g.port == port)
			return &g;
	return nullptr;
}

} // namespace

std::string devgroup_key_of_name(const std::string &name)
{
	for (const char *prefix : name_prefixes) {
		const std::string p = prefix;
		if (name.compare(0, p.size(), p))
			continue;
		std::string rest = name.substr(p.size());
		// "alsa_input.usb-X.analog-stereo" becomes "usb-X"; a leading dot is no cut, as it would
		// leave an empty key.
		const size_t dot = rest.rfind('.');
		if (dot != std::string::npos && dot > 0)
			rest.resize(dot);
		return rest;
	}
	return name;
}

std::string devgroup_usb_port(const std::string &bus, const std::string &path)
{
	const size_t usb = path.rfind("-usb-");
	const size_t colon = path.rfind(':');
	if (bus != "usb" || usb == std::string::npos ||
	    colon == std::string::npos || colon < usb)
		return "";
	return path.substr(0, colon);
}

std::vector<dev_group> devgroups_build(const struct mixer_info *info)
{
	std::vector<dev_group> list;
	for (const struct mixer_dev &d : info->devices) {
		const std::string key = d.group.empty()
			? devgroup_key_of_name(d.name) : d.group;
		dev_group *g = find_group(list, key, d.port);
		if (!g) {
			list.push_back(dev_group{key, "", "", "", "", false, d.port});
			// Valid only until the next push_back, which may move the groups; each entry looks its
			// group up again.
			g = &list.back();
		}
		if (d.is_source && g->input.empty())
			g->input = d.name;
		/* A device is known by its speaker's card, whichever of its
		 * cards is listed first. */
		if (!d.is_source && g->output.empty()) {
			g->output = d.name;
			g->key = key;
		}
		if (g->bus.empty())
			g->bus = d.bus;
		g->headset |= d.headset;
		if (!d.product.empty()) {
			// An output's product name replaces an earlier description; an input's only fills an
			// empty one.
			if (g->description.empty() || !d.is_source)
				g->description = d.product;
		}
		else if (g->description.empty()) {
			g->description = d.description;
		}
	}
	return list;
}

const dev_group *devgroups_find_same(const std::vector<dev_group> &list,
				     const dev_group &g)
{
	for (const dev_group &o : list)
		if (o.key == g.key && o.input == g.input && o.output == g.output)
			return &o;
	return nullptr;
}

bool devgroups_equal(const std::vector<dev_group> &a,
		     const std::vector<dev_group> &b)
{
	if (a.size() != b.size())
		return false;
	// Built lists hold each key once, so with equal sizes searching one way is enough.
	for (const dev_group &g : b)
		if (!devgroups_find_same(a, g))
			return false;
	return true;
}
