// The draws of new dialogs, kept and given again (compat_sipdialog.h).
// The hooks are libre's sip_dialog_alloc, rand_u64 and rand_u16, wrapped
// at link time (ua/CMakeLists.txt): inside sip_dialog_alloc the draws are
// noted, or taken from the ones given; anywhere else they pass through.
// Per thread: a draw made by another thread at the same moment is never
// taken for a dialog's.
#include "compat_sipdialog.h"
#include "log.h"

extern "C" {
int __real_sip_dialog_alloc(struct sip_dialog **dlgp, const char *uri,
			    const char *to_uri, const char *from_name,
			    const char *from_uri, const char *routev[],
			    uint32_t routec);
int __wrap_sip_dialog_alloc(struct sip_dialog **dlgp, const char *uri,
			    const char *to_uri, const char *from_name,
			    const char *from_uri, const char *routev[],
			    uint32_t routec);
uint64_t __real_rand_u64(void);
uint64_t __wrap_rand_u64(void);
uint16_t __real_rand_u16(void);
uint16_t __wrap_rand_u16(void);
}

namespace {

struct drawing {
	bool inside;                 /* within sip_dialog_alloc */
	bool replay;                 /* the draws come from given */
	struct sip_dialog_draws given;
	struct sip_dialog_draws made;
	unsigned wide_n, narrow_n;   /* draws of the current dialog */
};

thread_local struct drawing d;

} // namespace

int __wrap_sip_dialog_alloc(struct sip_dialog **dlgp, const char *uri,
			    const char *to_uri, const char *from_name,
			    const char *from_uri, const char *routev[],
			    uint32_t routec)
{
	d.inside = true;
	d.wide_n = d.narrow_n = 0;
	d.made = {};
	const int err = __real_sip_dialog_alloc(dlgp, uri, to_uri, from_name,
						from_uri, routev, routec);
	d.inside = false;
	d.made.valid = d.wide_n == 2 && d.narrow_n == 1;
	if (d.replay && !d.made.valid)
		_warning("sip: a new dialog drew otherwise than the one it "
			 "repeats\n");
	d.replay = false;
	return err;
}

uint64_t __wrap_rand_u64(void)
{
	if (!d.inside)
		return __real_rand_u64();
	const unsigned i = d.wide_n++;
	if (i >= 2)
		return __real_rand_u64();
	d.made.wide[i] = d.replay ? d.given.wide[i] : __real_rand_u64();
	return d.made.wide[i];
}

uint16_t __wrap_rand_u16(void)
{
	if (!d.inside)
		return __real_rand_u16();
	if (d.narrow_n++)
		return __real_rand_u16();
	d.made.cseq = d.replay ? d.given.cseq : __real_rand_u16();
	return d.made.cseq;
}

struct sip_dialog_draws sip_dialog_last_draws(void)
{
	return d.made;
}

void sip_dialog_redraw(const struct sip_dialog_draws *given)
{
	d.replay = given && given->valid;
	if (d.replay)
		d.given = *given;
}
