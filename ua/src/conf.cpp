// Placeholder: the configuration text is kept, not yet parsed.
#include "conf.h"

namespace {
struct config core_config_record;
struct conf *conf_obj;
}

int conf_configure_buf(const uint8_t *buf, size_t sz)
{
	if (!buf || !sz)
		return EINVAL;
	conf_obj = (struct conf *)mem_deref(conf_obj);
	return conf_alloc_buf(&conf_obj, buf, sz);
}

struct config *conf_config(void)
{
	return &core_config_record;
}

struct conf *conf_cur(void)
{
	return conf_obj;
}

int conf_modules(void)
{
	return 0;
}

void conf_close(void)
{
	conf_obj = (struct conf *)mem_deref(conf_obj);
}
