// The screens' network alone against the local service over real HTTPS:
// what it trusts (the service's CA file as the process names it), the
// rules the core's requests follow (the program's user agent, at most 5
// redirects and never from https to http), why an address failed,
// forgotten once it loads, the bounds of a load (a body that never ends,
// one announced too large, one that drips past the whole time), and the
// redirects that wait for the user's click: to another port or another
// host name, never reached until the user asks, and then without the
// service's cookie or credentials.
#include "scoped_variable.h"
#include "screennetwork.h"
#include "service.h"
#include "servicetrust.h"
#include "svilo_ca_file.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <memory>

namespace {

constexpr int replyMs = 30000;
/* The redirects the engine's image reader follows at most. */
constexpr int readerRedirectsMax = 16;

using Failure = ScreenNetwork::Failure;

/* Parts of 64 KiB every 5 ms: a fast network, and a bounded growth where
 * nothing bounds the load. */
constexpr size_t part = 65536;
constexpr std::chrono::milliseconds every(5);

} // namespace

class TestScreenNetwork : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void failures_data();
	void failures();
	void agentAndALoadForgetsTheFailure();
	void loadsAreBounded_data();
	void loadsAreBounded();
	void redirectsFollowTheHostRule_data();
	void redirectsFollowTheHostRule();
	void theCaFileIsJudgedBeforeItIsRead_data();
	void theCaFileIsJudgedBeforeItIsRead();

private:
	/* Fetches url through a manager of network as the screens' image
	 * reader does: the target of a redirect asked for in turn. */
	bool fetch(ScreenNetwork &network, const QString &url);

	QTemporaryDir dir_, strangerDir_, filesDir_;
	svc::Service service_, stranger_;
	std::unique_ptr<ScopedVariable> ca_;
};

void TestScreenNetwork::initTestCase()
{
	QVERIFY(service_.start(dir_.path().toStdString()));
	QVERIFY(stranger_.start(strangerDir_.path().toStdString()));
	ca_ = std::make_unique<ScopedVariable>("SVILO_CA_FILE", QByteArray::fromStdString(service_.ca_file()));
	const auto picture = [](const svc::Request &) { return svc::Response{200, "GIF89a", "image/gif"}; };
	service_.routes().on("GET", "/ok", picture);
	stranger_.routes().on("GET", "/ok", picture);
	service_.routes().script("GET", "/forbidden", {403, "{}"});
	service_.routes().script("GET", "/down", {302, "", "", 0, false, {{"Location", "http://127.0.0.1:1/x"}}});
	service_.routes().script("GET", "/hop1", {302, "", "", 0, false, {{"Location", "/hop2"}}});
	service_.routes().script("GET", "/hop2", {302, "", "", 0, false, {{"Location", "/ok"}}});
	service_.routes().script("GET", "/loop", {302, "", "", 0, false, {{"Location", "/loop"}}});

	const ScreenNetwork::Bounds bounds;
	const uint64_t max = uint64_t(bounds.bytesMax);
	service_.routes().on("GET", "/endless", [](const svc::Request &) { return svc::paced_body(part, every); });
	service_.routes().on("GET", "/largest", [max](const svc::Request &) { return svc::paced_body(part, every, max); });
	service_.routes().on("GET", "/one-more",
			     [max](const svc::Request &) { return svc::paced_body(part, every, max + 1); });
	/* A byte every 50 ms, without end. */
	service_.routes().on("GET", "/dripping", [](const svc::Request &) {
		return svc::paced_body(1, std::chrono::milliseconds(50));
	});
	/* A length announced of 2 GB, whose bytes are never all sent. */
	const QString huge = filesDir_.filePath("huge.png");
	QFile file(huge);
	QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(2) << 30));
	service_.routes().on("GET", "/announced", [huge = huge.toStdString()](const svc::Request &) {
		svc::Response r{200, "", "image/png"};
		r.file = huge;
		return r;
	});

	const std::string strangerHost = "https://localhost:" + std::to_string(service_.port());
	const auto to = [](const std::string &where) {
		return svc::Scripted{302, "", "", 0, false, {{"Location", where}, {"Set-Cookie", "session=s3cret"}}};
	};
	service_.routes().script("GET", "/hop/same", to("/ok"));
	service_.routes().script("GET", "/hop/name", to(strangerHost + "/elsewhere/name"));
	service_.routes().script("GET", "/hop/port", to(stranger_.url() + "/elsewhere/port"));
	service_.routes().script("GET", "/hop/asked", to(strangerHost + "/elsewhere/asked"));
	service_.routes().on("GET", "/elsewhere/*", picture);
	stranger_.routes().on("GET", "/elsewhere/*", picture);
}

bool TestScreenNetwork::fetch(ScreenNetwork &network, const QString &url)
{
	std::unique_ptr<QNetworkAccessManager> manager(network.create(nullptr));
	QUrl at(url);
	for (int hop = 0; hop < readerRedirectsMax; ++hop) {
		std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(at)));
		if (!QTest::qWaitFor([&] { return reply->isFinished(); }, replyMs))
			return false;
		const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
		if (!target.isValid())
			break;
		at = reply->url().resolved(target.toUrl());
	}
	return true;
}

void TestScreenNetwork::failures_data()
{
	QTest::addColumn<QString>("url");
	QTest::addColumn<int>("failure");
	const QString own = QString::fromStdString(service_.url());
	QTest::newRow("the service's own") << own + "/ok" << int(Failure::None);
	QTest::newRow("a CA not trusted") << QString::fromStdString(stranger_.url()) + "/ok" << int(Failure::Untrusted);
	QTest::newRow("no such file") << own + "/nothing" << int(Failure::Missing);
	QTest::newRow("refused") << own + "/forbidden" << int(Failure::Refused);
	QTest::newRow("down to http") << own + "/down" << int(Failure::Refused);
	QTest::newRow("too many redirects") << own + "/loop" << int(Failure::Refused);
	QTest::newRow("two redirects on the service") << own + "/hop1" << int(Failure::None);
	QTest::newRow("nobody there") << "https://127.0.0.1:1/x" << int(Failure::Unreachable);
}

void TestScreenNetwork::failures()
{
	QFETCH(QString, url);
	QFETCH(int, failure);
	ScreenNetwork network(QStringLiteral("Sulvan Ilo/1.2.3"));
	network.setServiceUrls({QString::fromStdString(service_.url())});
	QVERIFY(fetch(network, url));
	QCOMPARE(int(network.failure(QUrl(url))), failure);
}

void TestScreenNetwork::agentAndALoadForgetsTheFailure()
{
	ScreenNetwork network(QStringLiteral("Sulvan Ilo/1.2.3"));
	const QString url = QString::fromStdString(service_.url()) + "/later";
	QVERIFY(fetch(network, url));
	QCOMPARE(network.failure(QUrl(url)), Failure::Missing);
	service_.routes().on("GET", "/later", [](const svc::Request &) { return svc::Response{200, "GIF89a", "image/gif"}; });
	QVERIFY(fetch(network, url));
	QCOMPARE(network.failure(QUrl(url)), Failure::None);
	const std::vector<svc::Request> asked = service_.routes().requests("GET", "/later");
	QVERIFY(!asked.empty());
	QCOMPARE(QString::fromStdString(asked.back().header("User-Agent")), QString("Sulvan Ilo/1.2.3"));
}

void TestScreenNetwork::loadsAreBounded_data()
{
	QTest::addColumn<QString>("path");
	QTest::addColumn<int>("wholeMs");
	QTest::addColumn<int>("failure");
	const int minute = ScreenNetwork::Bounds().wholeMs;
	QTest::newRow("as large as a message's files") << "/largest" << minute << int(Failure::None);
	QTest::newRow("one byte more") << "/one-more" << minute << int(Failure::TooLarge);
	QTest::newRow("a body that never ends") << "/endless" << minute << int(Failure::TooLarge);
	QTest::newRow("a length announced too large") << "/announced" << minute << int(Failure::TooLarge);
	QTest::newRow("still dripping when time is up") << "/dripping" << 1000 << int(Failure::TooSlow);
}

/* A load ends, with its reason, whatever the server sends; a load that
 * was stopped holds nothing. */
void TestScreenNetwork::loadsAreBounded()
{
	QFETCH(QString, path);
	QFETCH(int, wholeMs);
	QFETCH(int, failure);
	ScreenNetwork::Bounds bounds;
	bounds.wholeMs = wholeMs;
	ScreenNetwork network(QStringLiteral("Sulvan Ilo/1.2.3"), bounds);
	const QString url = QString::fromStdString(service_.url()) + path;
	std::unique_ptr<QNetworkAccessManager> manager(network.create(nullptr));
	std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(url))));
	QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, replyMs));
	QCOMPARE(int(network.failure(QUrl(url))), failure);
	if (failure == int(Failure::None))
		QCOMPARE(reply->bytesAvailable(), bounds.bytesMax);
	else
		QCOMPARE(reply->bytesAvailable(), 0);
}

void TestScreenNetwork::redirectsFollowTheHostRule_data()
{
	QTest::addColumn<QString>("path");
	QTest::addColumn<QString>("target");
	QTest::addColumn<bool>("asked");
	QTest::addColumn<int>("failure");
	QTest::newRow("to the service itself") << "/hop/same" << "/ok" << false << int(Failure::None);
	QTest::newRow("to another host name") << "/hop/name" << "/elsewhere/name" << false << int(Failure::Held);
	QTest::newRow("to another port") << "/hop/port" << "/elsewhere/port" << false << int(Failure::Held);
	QTest::newRow("elsewhere, once asked for") << "/hop/asked" << "/elsewhere/asked" << true << int(Failure::None);
}

/* A redirect goes by itself only to where a picture loads by itself;
 * elsewhere, only once the user asks for the picture, and the service's
 * cookie and credentials never go there. */
void TestScreenNetwork::redirectsFollowTheHostRule()
{
	QFETCH(QString, path);
	QFETCH(QString, target);
	QFETCH(bool, asked);
	QFETCH(int, failure);
	ScreenNetwork network(QStringLiteral("Sulvan Ilo/1.2.3"));
	network.setServiceUrls({QString::fromStdString(service_.url())});
	QUrl url(QString::fromStdString(service_.url()) + path);
	url.setUserInfo(QStringLiteral("user:secret"));
	if (asked)
		network.askedFor(url);
	QVERIFY(fetch(network, url.toString()));
	QCOMPARE(int(network.failure(url)), failure);

	std::vector<svc::Request> arrived = service_.routes().requests("GET", target.toStdString());
	for (const svc::Request &r : stranger_.routes().requests("GET", target.toStdString()))
		arrived.push_back(r);
	QCOMPARE(arrived.empty(), failure != int(Failure::None));
	if (target.startsWith("/elsewhere/"))
		for (const svc::Request &there : arrived) {
			QVERIFY(!there.has_header("Cookie"));
			QVERIFY(!there.has_header("Authorization"));
		}
}

/* The service's CA file, and the same with more bytes after it than a CA
 * file may hold: the second is judged by its size and never read. A
 * folder in its place is no file. */
void TestScreenNetwork::theCaFileIsJudgedBeforeItIsRead_data()
{
	QTest::addColumn<QString>("path");
	QTest::addColumn<bool>("trusted");
	const QString ca = QString::fromStdString(service_.ca_file());
	const QString huge = filesDir_.filePath("huge-ca.pem");
	QVERIFY(QFile::copy(ca, huge));
	QFile more(huge);
	QVERIFY(more.open(QIODevice::Append));
	QVERIFY(more.write(QByteArray(SVILO_CA_FILE_MAX, '#')) == SVILO_CA_FILE_MAX);
	more.close();
	QVERIFY(QDir().mkpath(filesDir_.filePath("folder.pem")));
	QTest::newRow("the service's") << ca << true;
	QTest::newRow("too large") << huge << false;
	QTest::newRow("a folder") << filesDir_.filePath("folder.pem") << false;
}

void TestScreenNetwork::theCaFileIsJudgedBeforeItIsRead()
{
	QFETCH(QString, path);
	QFETCH(bool, trusted);
	const QList<QSslCertificate> service =
		QSslCertificate::fromPath(QString::fromStdString(service_.ca_file()));
	QCOMPARE(service.size(), 1);
	const QList<QSslCertificate> all = servicetrust::configuration(path).caCertificates();
	QCOMPARE(all.contains(service.first()), trusted);
}

QTEST_GUILESS_MAIN(TestScreenNetwork)
#include "tst_screennetwork.moc"
