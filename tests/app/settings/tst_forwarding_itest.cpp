// The call-forwarding dialog and banner over the bridge with the real core
// and a line at a feature server (sipp): the banner shows the server's
// state, a change goes to the server, and a server that reports no state
// is changed with the **10x codes, shown as not confirmed once the server
// took them; codes that the server turns down leave the dialog open with
// the reason and the line as it was.
#include "bridge_line.h"
#include "corebridge.h"
#include "home_test.h"
#include "quick_find.h"
#include "screen_host.h"
#include "sipp.h"

#include <QJsonArray>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <memory>
#include <string>

namespace {

constexpr int waitMs = 20000;

bool isSetForwarding(const SippMsg &m)
{
	return m.received && m.is_request("SUBSCRIBE") &&
	       m.text.find("<SetForwarding") != std::string::npos;
}

} // namespace

class TestForwardingIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();
	void serverStateAndChange();
	void codesWithoutServerState();
	void codesRefusedByTheServer();

private:
	/* The line l1 registered at the feature server, the dialog and the
	 * banner shown over the bridge. */
	void start(Sipp &server);
	QQuickItem *item(const QString &name) const
	{
		return shownItem(host_->window()->contentItem(), name);
	}
	void click(const QString &name);
	void typeInto(const QString &field, const QString &text);
	QString bannerText() const;
	void save(bool ok);

	std::unique_ptr<CoreBridge> bridge_;
	std::unique_ptr<ScreenHost> host_;
	QObject *dialog_ = nullptr;
};

void TestForwardingIntegration::init()
{
	HomeTest::init();
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
}

void TestForwardingIntegration::cleanup()
{
	host_.reset();
	bridge_.reset();
	qunsetenv("SVILO_SIP_LISTEN");
	qunsetenv("SVILO_NET_INTERFACE");
	HomeTest::cleanup();
}

void TestForwardingIntegration::start(Sipp &server)
{
	bridge_ = bridgeWithLine({{"id", "l1"}, {"uri", QString("sip:201@127.0.0.1:%1").arg(server.port())}},
				 waitMs);
	QVERIFY(bridge_);
	CoreBridge *bridge = bridge_.get();
	host_ = std::make_unique<ScreenHost>();
	host_->open(bridge, TestHome::settingsFile());
	QVERIFY(host_->create("Window { width: 800; height: 700; visible: true\n"
			      "  Column { anchors.fill: parent\n"
			      "    ForwardBanner { objectName: 'banner'; width: parent.width } }\n"
			      "  ForwardDialog { objectName: 'dlg' } }"));
	QVERIFY(QTest::qWaitForWindowExposed(host_->window()));
	dialog_ = host_->root()->findChild<QObject *>("dlg");
	QVERIFY(dialog_);
}

void TestForwardingIntegration::click(const QString &name)
{
	QQuickItem *target = item(name);
	QVERIFY2(target && target->isEnabled(), qPrintable(name));
	QVERIFY(QQuickTest::qWaitForPolish(host_->window()));
	const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
	QTest::mouseClick(static_cast<QWindow *>(host_->window()), Qt::LeftButton, Qt::NoModifier, at.toPoint());
}

void TestForwardingIntegration::typeInto(const QString &field, const QString &text)
{
	QQuickItem *f = item(field);
	QVERIFY(f);
	f->setProperty("text", QString());
	f->forceActiveFocus();
	for (const QChar c : text)
		QTest::keyClick(static_cast<QWindow *>(host_->window()), c.toLatin1());
}

QString TestForwardingIntegration::bannerText() const
{
	QQuickItem *text = item("forwardText");
	return text ? text->property("text").toString() : QString();
}

/* Save, and the outcome that the core gives. */
void TestForwardingIntegration::save(bool ok)
{
	QSignalSpy result(bridge_.get(), &CoreBridge::forwardResult);
	click("saveButton");
	QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, waitMs);
	QCOMPARE(result.at(0).at(0).toBool(), ok);
	QCOMPARE(dialog_->property("visible").toBool(), !ok);
}

void TestForwardingIntegration::serverStateAndChange()
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "yes", "-key", "fwd_to", "15145551234;confirm"});
	start(server);
	QTRY_COMPARE_WITH_TIMEOUT(bannerText(),
				  QString("Your calls also ring at (514) 555-1234 (key press to answer)."),
				  waitMs);

	QMetaObject::invokeMethod(dialog_, "openNow", Q_ARG(QVariant, QString()));
	QTRY_VERIFY(dialog_->property("opened").toBool());
	QCOMPARE(dialog_->property("mode").toString(), QString("external"));
	QCOMPARE(item("number")->property("text").toString(), QString("(514) 555-1234"));
	QVERIFY(item("confirmKey")->property("checked").toBool());
	QVERIFY(!item("unsupported"));

	click("optInternal");
	typeInto("extension", "204");
	save(true);
	const auto sets = server.wait_messages(isSetForwarding, 1, std::chrono::milliseconds(waitMs));
	QCOMPARE(sets.size(), size_t(1));
	QVERIFY(sets[0].text.find("<forwardDN>204</forwardDN>") != std::string::npos);
	QVERIFY(sets[0].text.find("<activateForward>true</activateForward>") != std::string::npos);
	/* The banner shows what the server reports, not what was asked. */
	QCOMPARE(bannerText(), QString("Your calls also ring at (514) 555-1234 (key press to answer)."));

	/* Turn off in one click: the server is asked at once. */
	click("forwardOff");
	const auto offs = server.wait_messages(isSetForwarding, 2, std::chrono::milliseconds(waitMs));
	QCOMPARE(offs.size(), size_t(2));
	QVERIFY(offs[1].text.find("<activateForward>false</activateForward>") != std::string::npos);
}

void TestForwardingIntegration::codesWithoutServerState()
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "no", "-key", "fwd_to", "1"});
	start(server);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->forwards().isEmpty() &&
					 bridge_->forwards().first().toMap().value("supported") == false,
				 waitMs);
	QVERIFY(!item("forwardText"));

	QMetaObject::invokeMethod(dialog_, "openNow", Q_ARG(QVariant, QString("l1")));
	QTRY_VERIFY(dialog_->property("opened").toBool());
	QVERIFY(item("unsupported"));
	click("optExternal");
	typeInto("number", "(514) 555-0100");
	save(true);
	QTRY_COMPARE_WITH_TIMEOUT(
		bannerText(),
		QString("Your calls also ring at (514) 555-0100. (not confirmed by the server)"), waitMs);

	/* Turn off: the row stays, its button waiting, while the codes are
	 * dialled, and goes once the server took them and the pointer left
	 * the bar. */
	QSignalSpy result(bridge_.get(), &CoreBridge::forwardResult);
	click("forwardOff");
	QVERIFY(!item("forwardOff")->isEnabled());
	QVERIFY(item("forwardText"));
	QTRY_COMPARE_WITH_TIMEOUT(result.count(), 1, waitMs);
	QVERIFY(result.at(0).at(0).toBool());
	QWindow *window = host_->window();
	QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 4));
	QTRY_VERIFY_WITH_TIMEOUT(!item("forwardText"), waitMs);
	QCOMPARE(dialog_->property("error").toString(), QString());
}

void TestForwardingIntegration::codesRefusedByTheServer()
{
	Sipp server("feature_server.xml", free_udp_port(),
		    {"-set", "notify", "no", "-set", "codes", "refuse", "-key", "fwd_to", "1"});
	start(server);
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->forwards().isEmpty(), waitMs);

	QMetaObject::invokeMethod(dialog_, "openNow", Q_ARG(QVariant, QString("l1")));
	QTRY_VERIFY(dialog_->property("opened").toBool());
	click("optExternal");
	typeInto("number", "5145550177");
	save(false);
	QCOMPARE(dialog_->property("error").toString(),
		 QString("The server refused this change: the forward is as it was."));
	QCOMPARE(item("number")->property("text").toString(), QString("5145550177"));
	/* Not in force, not even as assumed. */
	QCOMPARE(bridge_->forwards().first().toMap().value("mode").toString(), QString("off"));
	QVERIFY(!item("forwardText"));
}

QTEST_MAIN(TestForwardingIntegration)
#include "tst_forwarding_itest.moc"
