/*
 * Runs a real CoreBridge against a demo service started in the same process. serve() starts the
 * service and points the environment at it, startBridge() then brings up the bridge with a QML
 * engine, and activate() pairs the two. activate() needs a bridge, and area() needs the engine
 * that only a successful startBridge() leaves behind.
 */
#include "live_session.h"

#include "demo.h"
#include "picturefiles.h"
#include "test_home.h"

#include <QDir>
#include <QQmlContext>
#include <QtTest>

namespace {

const char *const variables[] = {"SV_PROV_URL", "SVILO_IAM_URL", "SVILO_SMS_API_URL", "SVILO_SMS_MMS_URL",
				 "SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE"};

} // namespace

LiveSession::LiveSession() = default;

LiveSession::~LiveSession()
{
	// The bridge goes before the variables it was started under. They are removed, not put back to
	// earlier values.
	stopBridge();
	for (const char *name : variables)
		qunsetenv(name);
}

bool LiveSession::serve()
{
	if (!service_.start(dir_.path().toStdString()))
		return false;
	svc::load_demo(service_);
	// Left unclaimed so that activate() can claim the pairing code itself.
	service_.provisioning().set_auto_claim(false);
	service_.provisioning().set_member("chat_seq", "1");
	service_.provisioning().set_member("chat_files", "true");
	const QByteArray url = QByteArray::fromStdString(service_.url());
	qputenv("SV_PROV_URL", url);
	qputenv("SVILO_IAM_URL", url);
	qputenv("SVILO_SMS_API_URL", url);
	qputenv("SVILO_SMS_MMS_URL", url + "/client/chat-mms-send.php");
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service_.ca_file()));
	// Port 0 lets the system pick a free port.
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	/* Signed in to the service account by an earlier run. */
	const QString core = TestHome::dataDir() + "/core";
	return QDir().mkpath(core) &&
	       picturefiles::write(core + "/iam.json",
				   QByteArray("{\"refresh_token\":\"") +
					   service_.identity().issue_refresh_token().c_str() +
					   "\",\"email\":\"ada@example.com\"}");
}

CoreBridge *LiveSession::startBridge()
{
	stopBridge();
	bridge_ = std::make_unique<CoreBridge>();
	bridge_->setLanguageMode("en");
	if (!bridge_->start())
		return nullptr;
	if (!QTest::qWaitFor([this] { return bridge_->ready(); }, stepMs))
		return nullptr;
	engine_ = std::make_unique<QQmlEngine>();
	bridge_->exposeAreas(*engine_->rootContext());
	return bridge_.get();
}

bool LiveSession::activate()
{
	bridge_->chooseManaged();
	// The claim runs only once a code has arrived. Each wait has its own stepMs, so activation may
	// take twice that.
	if (!QTest::qWaitFor([this] { return !bridge_->pairingCode().isEmpty(); }, stepMs) ||
	    !service_.provisioning().claim(bridge_->pairingCode().toStdString()))
		return false;
	return QTest::qWaitFor([this] { return bridge_->provState() == QLatin1String("active"); }, stepMs);
}

void LiveSession::stopBridge()
{
	// The engine's root context refers to the bridge's areas, so the engine goes first.
	engine_.reset();
	bridge_.reset();
}

QObject *LiveSession::area(const char *name) const
{
	return engine_->rootContext()->contextProperty(QLatin1String(name)).value<QObject *>();
}
