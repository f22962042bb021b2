// Physical devices out of the mixer's entries: the inputs and outputs of
// one card or one Bluetooth device form one group.
#pragma once

#include <string>
#include <vector>

struct mixer_info;

struct dev_group {
	std::string key;
	std::string description;
	std::string bus;
	std::string input;     /* the group's first input; empty: none */
	std::string output;    /* the group's first output; empty: none */
	bool headset;
};

/* The key of an entry without a group key: the sound server's name
 * without its "alsa_input."-like prefix and its last ".suffix", so both
 * directions of one card share it; other names are their own key. */
std::string devgroup_key_of_name(const std::string &name);

std::vector<dev_group> devgroups_build(const struct mixer_info *info);

/* The group with this key, input and output in the list, or NULL. */
const dev_group *devgroups_find_same(const std::vector<dev_group> &list,
				     const dev_group &g);

/* Same groups with the same inputs and outputs, in any order. */
bool devgroups_equal(const std::vector<dev_group> &a,
		     const std::vector<dev_group> &b);
