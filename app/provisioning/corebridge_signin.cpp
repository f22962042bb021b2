// The state of the user's sign-in to the service account.
#include "corebridge.h"

void CoreBridge::onIamState(const QJsonObject &state)
{
	iamKnown_ = true;
	iamSignedIn_ = state.value("signed_in").toBool();
	iamPending_ = state.value("pending").toBool();
	iamEmail_ = state.value("email").toString();
	emit iamChanged();
}
