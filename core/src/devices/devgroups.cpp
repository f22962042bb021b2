// Grouping the mixer's entries into physical devices.
#include "devices/devgroups.h"
#include "devices/mixer.h"

namespace {

const char *const name_prefixes[] = {
	"alsa_output.", "alsa_input.", "bluez_output.", "bluez_input.",
	"bluez_sink.", "bluez_source.",
};

dev_group *find_key(std::vector<dev_group> &list, const std::string &key)
{
	for (dev_group &g : list)
		if (g.key == key)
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
		const size_t dot = rest.rfind('.');
		if (dot != std::string::npos && dot > 0)
			rest.resize(dot);
		return rest;
	}
	return name;
}

std::vector<dev_group> devgroups_build(const struct mixer_info *info)
{
	std::vector<dev_group> list;
	for (const struct mixer_dev &d : info->devices) {
		const std::string key = d.group.empty()
			? devgroup_key_of_name(d.name) : d.group;
		dev_group *g = find_key(list, key);
		if (!g) {
			list.push_back(dev_group{key, "", "", "", "", false});
			g = &list.back();
		}
		if (d.is_source && g->input.empty())
			g->input = d.name;
		if (!d.is_source && g->output.empty())
			g->output = d.name;
		if (g->bus.empty())
			g->bus = d.bus;
		g->headset |= d.headset;
		if (!d.product.empty()) {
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
	for (const dev_group &g : b)
		if (!devgroups_find_same(a, g))
			return false;
	return true;
}
