// The screens' surface of setting up this computer (activation, sign-in,
// the manual account) and of the suggestions, each member handed to its
// area's object.
#include "corebridge.h"

#include "areas.h"

// Connects the signals of activation, sign-in, links and suggestions to the bridge's own. It must
// run once per bridge, after areas_ exists, or each signal would arrive more than once.
void CoreBridge::relaySetup()
{
	Activation &activation = areas_->activation;
	connect(&activation, &Activation::modeChanged, this, &CoreBridge::modeChanged);
	// applyLanguage() emits provChanged too, so a receiver may run although the activation itself
	// has not changed.
	connect(&activation, &Activation::changed, this, &CoreBridge::provChanged);
	connect(&activation, &Activation::syncStateChanged, this, &CoreBridge::syncStateChanged);
	connect(&activation, &Activation::codeTilesModeChanged, this, &CoreBridge::codeTilesModeChanged);
	// The bridge also emits this signal itself from onCoreReady(), with "startup", so receivers
	// hear requests from both places.
	connect(&activation, &Activation::updateCheckRequested, this, &CoreBridge::updateCheckRequested);
	// SignIn has two signals: this one for the iam values, and changed for the sign-in's state,
	// softphones and error. A screen that shows both has to follow both.
	connect(&areas_->signIn, &SignIn::iamChanged, this, &CoreBridge::iamChanged);
	connect(&areas_->signIn, &SignIn::changed, this, &CoreBridge::signinChanged);
	connect(&areas_->linkOpener, &LinkOpener::unopenedChanged, this,
		&CoreBridge::unopenedLinkChanged);
	connect(&areas_->suggestions, &Suggestions::changed, this, &CoreBridge::suggestionsChanged);
	connect(&areas_->suggestions, &Suggestions::sent, this, &CoreBridge::suggestionSent);
}

QString CoreBridge::mode() const { return areas_->activation.mode(); }
// In managed mode the moves of the old local settings and of dnd wait until this is "active", so
// the exact word matters beyond the screens.
QString CoreBridge::provState() const { return areas_->activation.state(); }
bool CoreBridge::canReportAudio() const { return areas_->activation.canReportAudio(); }
QString CoreBridge::pairingCode() const { return areas_->activation.pairingCode(); }
qlonglong CoreBridge::pairingExpiresAt() const { return areas_->activation.pairingExpiresAt(); }
qlonglong CoreBridge::pairingExpiresMono() const { return areas_->activation.pairingExpiresMono(); }
bool CoreBridge::pairingSignin() const { return areas_->activation.pairingSignin(); }
QString CoreBridge::codeTilesMode() const { return areas_->activation.codeTilesMode(); }
void CoreBridge::setCodeTilesMode(const QString &mode) { areas_->activation.setCodeTilesMode(mode); }
QString CoreBridge::provNotice() const { return areas_->activation.notice(); }
QString CoreBridge::provUrl() const { return areas_->activation.url(); }
QString CoreBridge::deviceId() const { return areas_->activation.deviceId(); }
QVariantList CoreBridge::suggestions() const { return areas_->suggestions.list(); }
QVariantMap CoreBridge::manualAccount() const { return areas_->manualAccount.account(); }
bool CoreBridge::iamKnown() const { return areas_->signIn.iamKnown(); }
bool CoreBridge::iamSignedIn() const { return areas_->signIn.iamSignedIn(); }
bool CoreBridge::iamPending() const { return areas_->signIn.iamPending(); }
QString CoreBridge::iamEmail() const { return areas_->signIn.iamEmail(); }
bool CoreBridge::iamSessionEnded() const { return areas_->signIn.sessionEnded(); }
QString CoreBridge::signinState() const { return areas_->signIn.state(); }
QVariantList CoreBridge::signinSoftphones() const { return areas_->signIn.softphones(); }
QString CoreBridge::signinError() const { return areas_->signIn.error(); }
// The address that the sign-in could not open, kept by the sign-in area. unopenedLink() is
// separate and comes from the link opener, with its own signal.
QString CoreBridge::signinLink() const { return areas_->signIn.unopenedAddress(); }
QString CoreBridge::unopenedLink() const { return areas_->linkOpener.unopened(); }
QVariantMap CoreBridge::syncState() const { return areas_->activation.syncState(); }

void CoreBridge::chooseManaged() { areas_->activation.chooseManaged(); }
// Enrolls with a token through the activation area, while signinEnroll() takes an endpoint id and
// goes through the sign-in area.
void CoreBridge::enrollToken(const QString &token) { areas_->activation.enroll(token); }
void CoreBridge::resetProvisioning() { areas_->activation.reset(); }
void CoreBridge::syncProvisioning() { areas_->activation.sync(); }
void CoreBridge::saveManualAccount(const QVariantMap &acc) { areas_->manualAccount.save(acc); }
void CoreBridge::leaveSetup() { areas_->activation.leave(); }
void CoreBridge::iamLogin() { areas_->signIn.login(); }
void CoreBridge::signinStart() { areas_->signIn.start(); }
void CoreBridge::signinEnroll(const QString &endpointId) { areas_->signIn.enroll(endpointId); }
void CoreBridge::signinCancel() { areas_->signIn.cancel(); }
void CoreBridge::openLink(const QString &url) { areas_->linkOpener.open(url); }
void CoreBridge::iamLogout() { areas_->signIn.logout(); }

void CoreBridge::sendSuggestion(const QString &kind, const QString &title, const QString &body)
{
	areas_->suggestions.send(kind, title, body);
}

// Returns nothing: the list is read with suggestions(), after suggestionsChanged.
void CoreBridge::loadSuggestions() { areas_->suggestions.load(); }

// Starts the flow of the present mode. onCoreReady() calls it once the areas before it have been
// asked to refresh, and sending to the core relies on that readiness.
void CoreBridge::applyMode()
{
	// Any mode other than "managed" and "manual", an empty one included, starts nothing, so a
	// computer without a chosen way stays idle here.
	if (mode() == QLatin1String("managed"))
		areas_->activation.start();
	else if (mode() == QLatin1String("manual"))
		areas_->manualAccount.add();
}
