// The ICE media-NAT method: registered so that look-ups by name find it; no
// line selects it.
#include "mnat.h"
#include "module.h"
#include "svua.h"

namespace {

struct mnat mnat_ice = {
	.id = "ice", .ftag = "+sip.ice", .wait_connected = true,
};

int ice_init(void)
{
	mnat_register(svua_mnatl(), &mnat_ice);
	return 0;
}

int ice_close(void)
{
	mnat_unregister(&mnat_ice);
	return 0;
}

} // namespace

const struct mod_export exports_ice = {
	"ice", "mnat", ice_init, ice_close,
};
