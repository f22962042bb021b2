// Custom header lists. Each header is a record of libre's SIP header type
// with owned name and value texts and no known header id.
#include "custom_hdrs.h"

#include <cstdarg>

namespace {

// Builds and walks lists of owned header records. Adding formats the value into a fresh text and
// appends the record; printing and copying are both callbacks run by custom_hdrs_apply. Releasing
// a record unlinks it and frees both texts, so flushing a list is enough to clean up.
void hdr_destructor(void *arg)
{
	struct sip_hdr *hdr = (struct sip_hdr *)arg;
	list_unlink(&hdr->le);
	mem_deref((void *)hdr->name.p);
	mem_deref((void *)hdr->val.p);
}

int hdr_append(struct list *hdrs, const char *name, const char *fmt,
	       va_list ap)
{
	struct sip_hdr *hdr = (struct sip_hdr *)mem_zalloc(sizeof(*hdr),
							   hdr_destructor);
	if (!hdr)
		return ENOMEM;

	char *n = nullptr, *v = nullptr;
	int err = str_dup(&n, name);
	if (!err)
		err = re_vsdprintf(&v, fmt, ap);
	if (err) {
		mem_deref(n);
		mem_deref(hdr);
		return err;
	}
	// From here the record owns both texts; before this, a failure has to free n separately.
	pl_set_str(&hdr->name, n);
	pl_set_str(&hdr->val, v);
	hdr->id = (enum sip_hdrid)-1;
	list_append(hdrs, &hdr->le, hdr);
	return 0;
}

int print_one(const struct pl *name, const struct pl *val, void *arg)
{
	return re_hprintf((struct re_printf *)arg, "%r: %r\r\n", name, val);
}

int copy_one(const struct pl *name, const struct pl *val, void *arg)
{
	char *n = nullptr;
	int err = pl_strdup(&n, name);
	// The value goes through "%r" as an argument, so a '%' inside it is not taken as a format.
	if (!err)
		err = custom_hdrs_add((struct list *)arg, n, "%r", val);
	mem_deref(n);
	return err;
}

} // namespace

int custom_hdrs_add(struct list *hdrs, const char *name, const char *fmt, ...)
{
	if (!hdrs || !name || !fmt)
		return EINVAL;

	va_list ap;
	va_start(ap, fmt);
	int err = hdr_append(hdrs, name, fmt, ap);
	va_end(ap);
	return err;
}

int custom_hdrs_apply(const struct list *hdrs, custom_hdrs_h *h, void *arg)
{
	if (!hdrs || !h)
		return 0;
	// The next link is read after h returns, so h must not free the current record.
	for (struct le *le = hdrs->head; le; le = le->next) {
		const struct sip_hdr *hdr = (const struct sip_hdr *)le->data;
		int err = h(&hdr->name, &hdr->val, arg);
		if (err)
			return err;
	}
	return 0;
}

int custom_hdrs_print(struct re_printf *pf, const struct list *hdrs)
{
	return custom_hdrs_apply(hdrs, print_one, pf);
}

int custom_hdrs_copy(struct list *dst, const struct list *src)
{
	if (!dst)
		return EINVAL;
	// Emptied before src is read, so the two must be different lists.
	list_flush(dst);
	return custom_hdrs_apply(src, copy_one, dst);
}
