// The local service of the contacts benchmarks: the user's contacts
// there, in step at sequence 1, and the activation key "BENCH".
#pragma once

#include "service.h"

#include <cstddef>
#include <functional>
#include <string>

/* Gives service the contacts contact(0) .. contact(count - 1) at
 * sequence 1 and the key "BENCH", and starts it in dir: whether it
 * started. */
inline bool start_with_contacts(svc::Service &service, const std::string &dir, size_t count,
				const std::function<std::string(size_t)> &contact)
{
	for (size_t i = 0; i < count; i++)
		service.contacts().add(contact(i));
	service.provisioning().set_member("contacts_seq", "1");
	service.provisioning().add_activation_key("BENCH");
	return service.start(dir);
}
