// The fixture of the call screens' tests: the screens of the module
// "SvIlo" offscreen, with the bridge on the scripted core, clicked where
// their probe reports say the controls are.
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

/* The bridge with a record of the actions whose core commands belong to
 * other parts of the bridge (conference, keys, audio reports): the screens'
 * side of them is a call of the method, which is what these tests see. The
 * contact search and the outside-number rule answer as the people part of
 * the bridge does. */
class ScreenCore : public CoreBridge
{
	Q_OBJECT

public:
	using CoreBridge::CoreBridge;

	Q_INVOKABLE void mergeCalls() { actions << "mergeCalls"; }
	Q_INVOKABLE void endConference() { actions << "endConference"; }
	Q_INVOKABLE void splitCall(const QString &call) { actions << "splitCall " + call; }
	Q_INVOKABLE void addToConference(const QString &call) { actions << "addToConference " + call; }
	Q_INVOKABLE void removeParticipant(const QString &id) { actions << "removeParticipant " + id; }
	Q_INVOKABLE void pressKey(int slot, const QString &call = QString())
	{
		actions << QStringLiteral("pressKey %1 %2").arg(slot).arg(call);
	}
	/* Held while the call lasts, as the bridge does. */
	Q_INVOKABLE void reportAudio(const QString &call);
	Q_INVOKABLE bool audioReported(const QString &call) const { return reports.contains(call); }
	/* The end of the calls: the held reports are taken for sending. */
	void takeReports();
	/* Rows of the contacts whose name holds every word of the query, or
	 * one of whose numbers holds its digits; at most max. */
	Q_INVOKABLE QVariantList searchContacts(const QString &query, int max = 0) const;
	/* At least ten digits: an outside number. */
	Q_INVOKABLE bool spamReportable(const QString &number) const;

	QStringList actions;
	QStringList reports;
};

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

	std::unique_ptr<AppTheme> theme_;
	std::unique_ptr<ScreenCore> core_;
	VerdictWords verdicts_;
	VoicemailTransfers voicemail_;
	std::unique_ptr<QQmlEngine> engine_;
	std::unique_ptr<QQuickWindow> window_;
};
