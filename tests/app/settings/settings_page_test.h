// The fixture of the settings page's screen tests: the page alone in a
// window, made over the bridge as it stands or over a new one started in a
// setup mode.
#pragma once

#include "screen_test.h"
#include "test_home.h"

#include <QSettings>

class SettingsPageTest : public ScreenTest
{
protected:
	/* The page in a window of 900 x 760; null when it can't be made. */
	QQuickItem *showPage()
	{
		if (!show("Window { width: 900; height: 760; visible: true\n"
			  "  SettingsPage { objectName: 'page'; anchors.fill: parent } }"))
			return nullptr;
		page_ = root_->findChild<QQuickItem *>("page");
		return page_;
	}
	/* The same over a new bridge in that setup mode ("managed",
	 * "manual" or empty). */
	QQuickItem *showPageIn(const QString &mode)
	{
		QSettings(TestHome::settingsFile(), QSettings::IniFormat).setValue("mode", mode);
		restartCore();
		return showPage();
	}
	QQuickItem *find(const QString &name) const { return item(name, page_); }

	QQuickItem *page_ = nullptr;
};
