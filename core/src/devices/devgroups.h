// Physical devices out of the mixer's entries: the inputs and outputs of
// one card, of the cards of one USB device, or of one Bluetooth device
// form one group.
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
	std::string port;      /* where its USB device is attached, if known */
};

/* The key of an entry without a group key: the sound server's name
 * without its "alsa_input."-like prefix and its last ".suffix", so both
 * directions of one card share it; other names are their own key. */
std::string devgroup_key_of_name(const std::string &name);

/* The USB device that a card on bus "usb" belongs to, from its bus path
 * without the interface ("pci-0000:00:14.0-usb-0:2:1.0" gives
 * "pci-0000:00:14.0-usb-0:2"), which the cards of one device's interfaces
 * share; empty off USB or without a path. */
std::string devgroup_usb_port(const std::string &bus, const std::string &path);

std::vector<dev_group> devgroups_build(const struct mixer_info *info);

/* The group with this key, input and output in the list, or NULL. */
const dev_group *devgroups_find_same(const std::vector<dev_group> &list,
				     const dev_group &g);

/* Same groups with the same inputs and outputs, in any order. */
bool devgroups_equal(const std::vector<dev_group> &a,
		     const std::vector<dev_group> &b);
