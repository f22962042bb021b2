// The user's suggestions to the service.
#include "corebridge.h"

void CoreBridge::loadSuggestions()
{
	send("feedback.list");
}
