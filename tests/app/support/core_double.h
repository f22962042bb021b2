// A scripted stand-in for the core's four entry points, for tests that need
// replies and events the real core cannot give: it records what the bridge
// hands over and lets the test speak for the core.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>

namespace CoreDouble {

/* Stopped, nothing recorded, every start succeeds. */
void reset();
/* The next svilo_start fails with this code. */
void failNextStart(int err);

/* The next count commands are refused with err (EAGAIN: a full queue). */
void refuseCommands(int count, int err);

/* Runs at every command taken, on the sending thread, before the sender
 * goes on: what the interface looks like the moment it acts. Reset clears
 * it. */
void onCommand(std::function<void(const QJsonObject &command)> hook);

QByteArray startOptions();
QList<QJsonObject> commands();
QStringList commandNames();
/* The last command of that name; empty when none was sent. */
QJsonObject lastCommand(const QString &name);
void clearCommands();

/* Speaks for the core: hands the text to the bridge's event callback,
 * on the calling thread, as the core does on its own. */
void emitEvent(const QByteArray &json);
void emitEvent(const QJsonObject &event);
/* A "result" for the last command of that name. */
void reply(const QString &name, const QJsonObject &result);

/* The same, then runs the posted hand-overs, so that the bridge has taken
 * the event when they return. */
void deliver(const QJsonObject &event);
void deliver(const QByteArray &json);
void answer(const QString &name, const QJsonObject &result);
/* The same result for every command of that name sent so far, in order
 * (a command already answered takes nothing from a second reply). */
void answerAll(const QString &name, const QJsonObject &result);

} // namespace CoreDouble
