// The Opus quality adaptation: a placeholder until it is built; the encoder
// keeps its configured settings.
#include "corefeatures.h"

void quality_init(bool adaptive, bool dred, uint32_t opus_bitrate)
{
}

void quality_close(void)
{
}
