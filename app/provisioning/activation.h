// Setting up this computer: the way chosen ("managed" by the service,
// "manual" with a SIP account typed by hand, or none yet, kept in the
// preferences), the activation with the service (its state, the pairing
// code, the problem to show) and the user's sync with it. Interface thread
// only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariantMap>

class History;
class Lines;
class SignIn;

class Activation : public QObject
{
	Q_OBJECT

public:
	/* signIn: the softphone sign-in that the activation screen offers;
	 * lines: the lines the service provisions; history: the call log,
	 * which a new configuration may turn on. */
	Activation(CoreLink &link, SignIn &signIn, Lines &lines, History &history);

	QString mode() const { return mode_; }
	/* The way chosen; kept in the preferences ("mode"). */
	void setMode(const QString &mode);
	QString state() const { return state_; }
	QString url() const { return url_; }
	QString deviceId() const { return deviceId_; }
	QString pairingCode() const { return pairingCode_; }
	qlonglong pairingExpiresAt() const { return pairingExpiresAt_; }
	/* The same end on the monotonic clock (monoclock.h), which the
	 * count of its last hour follows. */
	qlonglong pairingExpiresMono() const { return pairingExpiresMono_; }
	bool pairingSignin() const { return pairingSignin_; }
	QVariantMap syncState() const { return syncState_; }
	/* Activated with the service: poor-audio reports may be sent. */
	bool canReportAudio() const;
	/* The text of the current problem; empty when none. */
	QString notice() const;
	/* "letters" or "images": how the pairing code's tiles show. */
	QString codeTilesMode() const;
	void setCodeTilesMode(const QString &mode);

	void chooseManaged();
	/* Starts the core's provisioning with a description of this
	 * computer. */
	void start();
	void enroll(const QString &token);
	void reset();
	void sync();
	/* Leaves the way chosen: the service's lines and the manual one go. */
	void leave();

signals:
	void modeChanged();
	void changed();
	void syncStateChanged();
	void codeTilesModeChanged();
	/* The service asks for a look at updates ("prov.check_sync"). */
	void updateCheckRequested(const QString &reason);

private:
	void onEvent(const QJsonObject &ev);
	void onError(const QJsonObject &ev);
	void onConfig();
	void endSync(const QString &error);

	CoreLink &link_;
	SignIn &signIn_;
	Lines &lines_;
	History &history_;
	QString mode_;
	QString state_ = QStringLiteral("off");
	QString problem_;
	QString url_;
	QString deviceId_;
	QString pairingCode_;
	qlonglong pairingExpiresAt_ = 0;
	qlonglong pairingExpiresMono_ = 0;
	bool pairingSignin_ = false;
	QVariantMap syncState_{{"syncing", false}, {"error", QString()}, {"last", 0.0}};
};
