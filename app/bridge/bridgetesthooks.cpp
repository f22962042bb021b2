/*
 * Keeps one process-wide pointer to the hooks, without owning them; null until plugIn.
 */
#include "bridgetesthooks.h"

namespace {

BridgeTestHooks *pluggedHooks = nullptr;

} // namespace

void BridgeTestHooks::plugIn(BridgeTestHooks &hooks)
{
	pluggedHooks = &hooks;
}

BridgeTestHooks *BridgeTestHooks::plugged()
{
	return pluggedHooks;
}
