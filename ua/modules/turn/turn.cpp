// The TURN media-NAT method: registered so that look-ups by name find it; no
// line selects it.
#include "mnat.h"
#include "module.h"
#include "svua.h"

namespace {

struct mnat mnat_turn = {
	.id = "turn", .ftag = nullptr, .wait_connected = false,
};

int turn_init(void)
{
	mnat_register(svua_mnatl(), &mnat_turn);
	return 0;
}

int turn_close(void)
{
	mnat_unregister(&mnat_turn);
	return 0;
}

} // namespace

const struct mod_export exports_turn = {
	"turn", "mnat", turn_init, turn_close,
};
