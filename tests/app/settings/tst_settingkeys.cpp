// The screens follow the core's settings key by key: no binding of theirs
// runs again for every setting the core announces, and a change of one
// key reaches the rows of that key and leaves every other key's quiet.
#include "quick_find.h"
#include "settings_page_test.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

/* QObject's question whether a signal has a receiver (QML bindings
 * included), asked from outside. */
struct SignalPeek : QObject {
	using QObject::isSignalConnected;
};

} // namespace

class TestSettingKeys : public SettingsPageTest
{
	Q_OBJECT

private slots:
	void noScreenFollowsEverySetting_data();
	void noScreenFollowsEverySetting();
	void oneKeyLeavesTheOthersAlone();

private:
	/* Some screen binding follows the whole settings map (or a member
	 * that notifies with it). */
	bool followsEverySetting() const
	{
		const auto connected = &SignalPeek::isSignalConnected;
		return (core_.get()->*connected)(QMetaMethod::fromSignal(&CoreBridge::settingsChanged));
	}
};

void TestSettingKeys::noScreenFollowsEverySetting_data()
{
	QTest::addColumn<QString>("type");
	QTest::newRow("main window") << QString();
	for (const char *type : {"SettingsPage", "DiagnosticsPage", "SetupPage", "CallsPanel",
				 "DialerPage"})
		QTest::newRow(type) << type;
}

void TestSettingKeys::noScreenFollowsEverySetting()
{
	QFETCH(QString, type);
	addLine("l1");
	addLine("l2");
	coreSettings({{"dnd.mode", "schedule"}, {"calls.memo_allowed", true},
		      {"calls.default_account", "l2"}});
	if (type.isEmpty())
		QVERIFY(showMain());
	else
		QVERIFY(showFilled(type, 900, 760));
	QVERIFY(!followsEverySetting());
}

void TestSettingKeys::oneKeyLeavesTheOthersAlone()
{
	QVERIFY(showPage());
	coreSettings({{"dnd.mode", "schedule"}, {"ui.keypad_tones", "medium"},
		      {"calls.conference", "local"}});
	QQuickItem *tones = find("keypadTonesPick");
	QVERIFY(tones);
	QList<std::shared_ptr<QSignalSpy>> others;
	for (const char *key : {"dnd.mode", "dnd.days", "calls.conference", "audio.auto_gain",
				"ui.answer_shortcut", "media.encryption"})
		others << std::make_shared<QSignalSpy>(core_->settingValue(key), &SettingValue::changed);

	coreSettings({{"dnd.mode", "schedule"}, {"ui.keypad_tones", "soft"},
		      {"calls.conference", "local"}});
	QCOMPARE(tones->property("currentValue").toString(), QString("soft"));
	for (const auto &spy : std::as_const(others))
		QCOMPARE(spy->size(), 0);
	QVERIFY(!followsEverySetting());
}

QTEST_MAIN(TestSettingKeys)
#include "tst_settingkeys.moc"
