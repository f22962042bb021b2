// The "coreaudio" module: registers its player and source and lists the
// output and input devices at start.
#include "coreaudio.h"
#include "log.h"
#include "mediadev.h"
#include "module.h"
#include "svua.h"

namespace {

struct auplay *auplay_ca;
struct ausrc *ausrc_ca;

struct enum_ctx {
	const char *name;
	struct list *dev_list;
	char **uidp;
	bool by_uid;    /* *uidp is of the device whose uid is the name */
};

/* Searching: the first device of that name, ignoring case; else the one
 * whose unique id it is (a choice stored under the system's own name). */
int device_h(const char *name, const char *uid, void *arg)
{
	struct enum_ctx *ctx = (struct enum_ctx *)arg;

	if (ctx->dev_list)
		return mediadev_add(ctx->dev_list, name);
	const bool by_name = !str_casecmp(name, ctx->name);
	const bool by_uid = !by_name && !str_cmp(uid, ctx->name);
	if ((!by_name && !by_uid) || (*ctx->uidp && (by_uid || !ctx->by_uid)))
		return 0;
	*ctx->uidp = (char *)mem_deref(*ctx->uidp);
	ctx->by_uid = by_uid;
	return str_dup(ctx->uidp, uid);
}

int coreaudio_close(void)
{
	cab_pulse_watch(false);
	auplay_ca = (struct auplay *)mem_deref(auplay_ca);
	ausrc_ca = (struct ausrc *)mem_deref(ausrc_ca);
	return 0;
}

int coreaudio_init(void)
{
	if (cab_get() == &cab_pulse)
		cab_pulse_watch(true);
	int err = auplay_register(&auplay_ca, svua_auplayl(), "coreaudio",
				  coreaudio_player_alloc);
	err |= ausrc_register(&ausrc_ca, svua_ausrcl(), "coreaudio",
			      coreaudio_recorder_alloc);
	if (auplay_ca)
		err |= coreaudio_enum_devices(nullptr, &auplay_ca->dev_list,
					      nullptr, false);
	if (ausrc_ca)
		err |= coreaudio_enum_devices(nullptr, &ausrc_ca->dev_list,
					      nullptr, true);
	if (err)
		coreaudio_close();
	return err;
}

/* The device's unique id for a queue; 0 without a device or for the
 * default one. */
int queue_device(struct caq *q, const char *device, bool is_input)
{
	if (!str_isset(device) || !str_casecmp(device, "default"))
		return 0;

	const char *who = is_input ? "recorder" : "player";
	_info("coreaudio: %s: using device '%s'\n", who, device);

	char *uid = nullptr;
	int err = coreaudio_enum_devices(device, nullptr, &uid, is_input);
	if (err)
		return err;
	if (!uid) {
		_warning("coreaudio: %s: device not found: '%s'\n", who, device);
		return ENODEV;
	}
	err = caq_set_device(q, uid);
	mem_deref(uid);
	if (err) {
		_warning("coreaudio: %s: failed to set current device (%i)\n",
			 who, err);
		return ENODEV;
	}
	return 0;
}

/* Allocates n buffers of one packet time and enqueues them, full of
 * silence for a player, empty for a source; ENOMEM. */
int queue_buffers(struct caq *q, struct caq_buf **bufv, size_t n,
		  const struct cab_desc *desc, uint32_t ptime, bool silence)
{
	const uint32_t bytes = (uint32_t)(desc->srate * desc->channels * ptime /
					  1000) * (desc->bits / 8);
	for (size_t i = 0; i < n; i++) {
		if (caq_alloc_buffer(q, bytes, &bufv[i]))
			return ENOMEM;
		bufv[i]->size = silence ? bytes : 0;
		(void)caq_enqueue(q, bufv[i]);
	}
	return 0;
}

} // namespace

uint32_t coreaudio_aufmt_to_formatflags(enum sample_fmt fmt)
{
	switch (fmt) {
	case SAMPFMT_S16LE:
	case SAMPFMT_S24_3LE:
		return CAB_FLAG_SIGNED_INT;
	case SAMPFMT_FLOAT:
		return CAB_FLAG_FLOAT;
	default:
		return 0;
	}
}

int coreaudio_enum_devices(const char *name, struct list *dev_list,
			   char **uidp, bool is_input)
{
	if (!dev_list && !uidp)
		return EINVAL;
	if (uidp) {
		*uidp = nullptr;
		if (!str_isset(name))
			return 0;
	}

	struct enum_ctx ctx = {name, uidp ? nullptr : dev_list, uidp, false};
	const int err = cab_get()->devices(is_input ? CAB_INPUT : CAB_OUTPUT,
					   device_h, &ctx);
	/* No sound server yet (a desktop session may start it later): no
	 * devices now; every stream connects afresh when it opens. */
	if (err == ECONNREFUSED) {
		_info("coreaudio: no sound server: no %s devices\n",
		      is_input ? "input" : "output");
		return 0;
	}
	if (err == ENODEV) {
		_warning("AudioObjectGetPropertyData (kAudioHardwarePropertyDevices)"
			 " failed: %i\n", err);
		return ENODEV;
	}
	return err;
}

int coreaudio_queue_open(struct caq **qp, enum cab_dir dir,
			 const struct cab_desc *desc, const char *device,
			 struct caq_buf **bufv, size_t n, uint32_t ptime,
			 caq_h *h, void *arg)
{
	const bool is_input = dir == CAB_INPUT;
	int err = caq_new(qp, dir, desc, h, arg);
	if (err) {
		if (is_input)
			_warning("coreaudio: AudioQueueNewInput error: %i\n", err);
		else
			_warning("coreaudio: AudioQueueNewOutput error: %i\n", err);
		return ENODEV;
	}
	err = queue_device(*qp, device, is_input);
	if (!err)
		err = queue_buffers(*qp, bufv, n, desc, ptime, !is_input);
	if (err)
		return err;

	err = caq_start(*qp);
	if (err) {
		_warning("coreaudio: AudioQueueStart error %i\n", err);
		return ENODEV;
	}
	return 0;
}

const struct mod_export exports_coreaudio = {
	"coreaudio", "audio", coreaudio_init, coreaudio_close,
};
