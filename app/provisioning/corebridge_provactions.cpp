// The provisioning, sign-in and suggestion actions of the screens whose
// flows are not built yet: each answers plainly (see notBuilt).
#include "corebridge.h"

void CoreBridge::chooseManaged()
{
	notBuilt("chooseManaged");
}

void CoreBridge::enrollToken(const QString &token)
{
	notBuilt("enrollToken");
}

void CoreBridge::resetProvisioning()
{
	notBuilt("resetProvisioning");
}

void CoreBridge::syncProvisioning()
{
	notBuilt("syncProvisioning");
}

void CoreBridge::saveManualAccount(const QVariantMap &acc)
{
	notBuilt("saveManualAccount");
}

void CoreBridge::leaveSetup()
{
	notBuilt("leaveSetup");
}

void CoreBridge::iamLogin()
{
	notBuilt("iamLogin");
}

void CoreBridge::signinStart()
{
	notBuilt("signinStart");
}

void CoreBridge::signinEnroll(const QString &endpointId)
{
	notBuilt("signinEnroll");
}

void CoreBridge::signinCancel()
{
	notBuilt("signinCancel");
}

void CoreBridge::iamLogout()
{
	notBuilt("iamLogout");
}

void CoreBridge::sendSuggestion(const QString &kind, const QString &title, const QString &body)
{
	notBuilt("sendSuggestion");
}
