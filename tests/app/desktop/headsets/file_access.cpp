/*
 * Takes the two capabilities that let root past file permissions out of the calling thread's
 * effective set, and puts the saved set back on destruction, so both ends must run on the same
 * thread.
 */
#include "file_access.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned overrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool capabilities(__user_cap_data_struct data[2], bool set)
{
	__user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
	return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

NoPermissionOverride::NoPermissionOverride()
{
	__user_cap_data_struct data[2]{};
	if (!capabilities(data, false) || !(data[0].effective & overrides))
		return;
	effective_[0] = data[0].effective;
	effective_[1] = data[1].effective;
	// The permitted set is left alone, which lets the destructor raise them again.
	data[0].effective &= ~overrides;
	dropped_ = capabilities(data, true);
}

NoPermissionOverride::~NoPermissionOverride()
{
	if (!dropped_)
		return;
	__user_cap_data_struct data[2]{};
	if (!capabilities(data, false))
		return;
	data[0].effective = effective_[0];
	data[1].effective = effective_[1];
	capabilities(data, true);
}
