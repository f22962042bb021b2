// The screens' fixture with the main window of a computer not yet
// activated: activation by the service chosen, waiting for its code.
#pragma once

#include "core_double.h"
#include "screen_test.h"
#include "test_home.h"

#include <QSettings>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

class ActivationTest : public ScreenTest
{
protected:
	/* The main window over the activation screen, shown; false when it
	 * can't be shown. */
	bool showActivation()
	{
		QSettings prefs(TestHome::settingsFile(), QSettings::IniFormat);
		prefs.setValue("mode", "managed");
		prefs.sync();
		restartCore();
		deliver("prov.state", {{"state", "pairing"}});
		deliver("core.ready");
		return createMain() && window_ && QTest::qWaitForWindowExposed(window_) &&
		       root_->property("setupNeeded").toBool();
	}
};
