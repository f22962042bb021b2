// What the diagnostics object follows of the bridge: the language its
// texts are in (the settings it shows it follows itself).
#include "corebridge.h"

#include "areas.h"

void CoreBridge::relayDiagnostics()
{
	Diagnostics &diag = areas_->diag;
	connect(this, &CoreBridge::languageChanged, &diag, &Diagnostics::retranslate);
}
