// The feature modules start in a fixed order: the log file, the state
// store and the settings first (a failure stops the start), then every
// other module whatever the results, whose codes are combined. They close
// in an order of their own; the store writes what still waits after every
// module that writes has closed.
#include "corefeatures.h"
#include "store.h"

namespace {

/* In start order, after the log file and the settings. */
int (*const initializers[])(void) = {
	audiodev_init, conference_init, audiosetup_init, contacts_init, chat_init,
	share_init, cell_init, notices_init, calllog_init, agent_init, iam_init,
	sms_init, prov_init, report_init, diag_init, voicemail_init, push_init,
	vmstore_init, forward_init, dialog_init, callerid_init, callxfer_init,
	dnd_init, keys_init, devwatch_init, feedback_init, failover_init,
	unanswered_init, display_init, memo_init, spam_init, places_init, probe_init
};

/* In close order. */
void (*const closers[])(void) = {
	display_close, probe_close, places_close, spam_close, memo_close,
	unanswered_close, failover_close, feedback_close, devwatch_close, keys_close, dnd_close,
	callxfer_close, callerid_close, dialog_close, forward_close,
	vmstore_close, voicemail_close, push_close, diag_close, report_close,
	prov_close, chat_close, share_close, cell_close, notices_close,
	calllog_close, agent_close, sms_close, iam_close, contacts_close,
	audiosetup_close, conference_close, audiodev_close, settings_close,
	store_close, logfile_close,
};

} // namespace

int features_init(void)
{
	int err = logfile_init();
	if (err)
		return err;
	err = store_init();
	if (err)
		return err;
	err = settings_init();
	if (err)
		return err;

	/* The first failure ends the start, with its own code. */
	for (auto init : initializers) {
		err = init();
		if (err)
			return err;
	}
	return 0;
}

void features_close(void)
{
	for (auto close : closers)
		close();
}
