// The player. Until playback is built it holds no playbacks.
#include "play.h"

struct player {
	struct list playl;
};

int play_init(struct player **playerp)
{
	if (!playerp)
		return EINVAL;
	*playerp = (struct player *)mem_zalloc(sizeof(struct player), nullptr);
	return *playerp ? 0 : ENOMEM;
}
