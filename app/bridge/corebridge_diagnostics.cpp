// What the diagnostics object follows of the bridge: the settings it shows
// and the language its texts are in.
#include "corebridge.h"

#include "areas.h"

void CoreBridge::relayDiagnostics()
{
	Diagnostics &diag = areas_->diag;
	connect(this, &CoreBridge::settingsChanged, &diag, &Diagnostics::settingsChanged);
	connect(this, &CoreBridge::languageChanged, &diag, &Diagnostics::retranslate);
}
