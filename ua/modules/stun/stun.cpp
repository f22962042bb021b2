// The STUN media-NAT method: registered so that look-ups by name find it; no
// line selects it.
#include "mnat.h"
#include "module.h"
#include "svua.h"

namespace {

struct mnat mnat_stun = {
	.id = "stun", .ftag = nullptr, .wait_connected = false,
};

int stun_init(void)
{
	mnat_register(svua_mnatl(), &mnat_stun);
	return 0;
}

int stun_close(void)
{
	mnat_unregister(&mnat_stun);
	return 0;
}

} // namespace

const struct mod_export exports_stun = {
	"stun", "mnat", stun_init, stun_close,
};
