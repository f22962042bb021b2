// The "aufile" module: a WAV file as the microphone and a WAV file as the
// speaker, for running calls without sound hardware.
#include "aufile_drv.h"
#include "module.h"
#include "svua.h"

namespace {

struct ausrc *ausrc_file;
struct auplay *auplay_file;

int aufile_init(void)
{
	int err = aufile_src_start();
	err = err ? err : ausrc_register(&ausrc_file, svua_ausrcl(), "aufile",
					 aufile_src_alloc);
	err = err ? err : auplay_register(&auplay_file, svua_auplayl(),
					  "aufile", aufile_play_alloc);
	return err;
}

int aufile_close(void)
{
	ausrc_file = (struct ausrc *)mem_deref(ausrc_file);
	auplay_file = (struct auplay *)mem_deref(auplay_file);
	aufile_src_stop();
	return 0;
}

} // namespace

const struct mod_export exports_aufile = {
	"aufile", "ausrc", aufile_init, aufile_close,
};
