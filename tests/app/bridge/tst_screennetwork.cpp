// The screens' network alone against the local service over real HTTPS:
// what it trusts (the service's CA file as the process names it), the
// rules the core's requests follow (the program's user agent, at most 5
// redirects and never from https to http), and why an address failed,
// forgotten once it loads.
#include "scoped_variable.h"
#include "screennetwork.h"
#include "service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int replyMs = 30000;

using Failure = ScreenNetwork::Failure;

} // namespace

class TestScreenNetwork : public QObject
{
	Q_OBJECT

private slots:
	void initTestCase();
	void failures_data();
	void failures();
	void agentAndALoadForgetsTheFailure();

private:
	/* Fetches url through a manager of network, as the screens do. */
	bool fetch(ScreenNetwork &network, const QString &url);

	QTemporaryDir dir_, strangerDir_;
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
	service_.routes().script("GET", "/loop", {302, "", "", 0, false, {{"Location", "/loop"}}});
}

bool TestScreenNetwork::fetch(ScreenNetwork &network, const QString &url)
{
	std::unique_ptr<QNetworkAccessManager> manager(network.create(nullptr));
	std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(url))));
	return QTest::qWaitFor([&] { return reply->isFinished(); }, replyMs);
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
	QTest::newRow("nobody there") << "https://127.0.0.1:1/x" << int(Failure::Unreachable);
}

void TestScreenNetwork::failures()
{
	QFETCH(QString, url);
	QFETCH(int, failure);
	ScreenNetwork network(QStringLiteral("Sulvan Ilo/1.2.3"));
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

QTEST_GUILESS_MAIN(TestScreenNetwork)
#include "tst_screennetwork.moc"
