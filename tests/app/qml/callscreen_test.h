// The fixture of the call screens' tests: the screens of the module
// "SvIlo" offscreen, with the bridge on the scripted core, clicked where
// their probe reports say the controls are; what the screens do reaches
// the scripted core as the bridge's commands.
#pragma once

#include "apptheme.h"
#include "corebridge.h"
#include "scripted_test.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <memory>

/* The diagnostics object's verdict words, as the call screens use them. */
class VerdictWords : public QObject
{
	Q_OBJECT

public:
	Q_INVOKABLE QString verdictText(const QString &verdict) const;
};

/* The voicemail store's transfer, recorded. */
class VoicemailTransfers : public QObject
{
	Q_OBJECT

public:
	Q_INVOKABLE void transferToVoicemail(const QString &call, const QString &extension)
	{
		transfers << call + " " + extension;
	}

	QStringList transfers;
};

class CallScreenTest : public ScriptedTest
{
	Q_OBJECT

protected slots:
	void init();
	void cleanup();

protected:
	/* A window made of the QML text (imports QtQuick and SvIlo added). */
	QQuickWindow *show(const QByteArray &qml);
	QQuickItem *find(const QString &name, QQuickItem *from = nullptr) const;
	/* The item's text property. */
	QString textOf(const QString &name, QQuickItem *from = nullptr) const;

	/* The item runs its report now; its last report of that tag (for a
	 * card, of that call). */
	QJsonObject probe(QQuickItem *item, const QString &tag,
			  const QString &call = QString()) const;
	/* Clicks at a position of a probe report; fails on null. */
	void clickAt(const QJsonValue &position, int holdMs = 0);
	void clickItem(QQuickItem *item);
	/* Types the text into the item that has the keyboard focus. */
	void typeText(const QString &text);

	/* The core's events. */
	static void callState(const QString &call, const QString &state,
			      const QJsonObject &extra = {});
	static void event(const QString &name, const QJsonObject &fields = {});
	/* The cards ask for the places of their numbers on the turn of the
	 * event loop after they are made: lets the window lay out its cards
	 * and that turn run, then answers every question with these places
	 * (number -> {"label", ...}), none by default, as a core whose place
	 * tables are all at hand. */
	void settlePlaces(const QJsonObject &places = {});

	std::unique_ptr<AppTheme> theme_;
	std::unique_ptr<CoreBridge> core_;
	VerdictWords verdicts_;
	VoicemailTransfers voicemail_;
	std::unique_ptr<QQmlEngine> engine_;
	std::unique_ptr<QQuickWindow> window_;
};
