// The fixture of the bridge's call tests with the scripted core: a started
// bridge for every test function, and the few words that speak for the
// core (call and line events) and read what the bridge did.
#pragma once

#include "corebridge.h"
#include "scripted_test.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

/* A "call.state" event from the number 5551234 on line "a"; extra adds or
 * replaces fields. */
QJsonObject callEvent(const QString &call, const QString &state,
		      const QJsonObject &extra = {});
/* Delivers an "account.state" event. */
void lineState(const QString &account, const QString &state,
	       const QJsonObject &extra = {});
/* Delivers a "settings.changed" event whose settings hold these values. */
void coreSettings(const QJsonObject &values);
/* The texts of a spy on CoreBridge::notice. */
QStringList noticesOf(const QSignalSpy &spy);
/* How many commands of that name the bridge sent. */
int countOf(const QString &name);

class CallsTest : public ScriptedTest
{
	Q_OBJECT

protected slots:
	void init();
	void cleanup();

protected:
	/* A line that the core reported, with the commands it led to
	 * forgotten. */
	void addLine(const QString &account = QStringLiteral("a"),
		     const QString &state = QStringLiteral("registered"));

	std::unique_ptr<CoreBridge> bridge_;
};
