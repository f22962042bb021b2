// Bringing the main window forward, and the automation hook: with
// SVILO_TEST_PROBE set at start, commands read from "logs/test-cmd" run
// against the bridge and "logs/shot-request" takes pictures of the
// visible windows (a "shot" record each, then a "shots" record with all
// their titles); results are written as probe records of the interface
// log. Interface thread only.
#pragma once

#include <QString>

class CoreBridge;
class QQuickWindow;

/* Shows (or restores) the window, raises and activates it, and logs its
 * state before and 300 ms after. A null window only logs nothing. */
void raiseWindow(QQuickWindow *window, CoreBridge *core);

/* One line of the command file: "core <name> [JSON object]" sends a core
 * command; "<method> [word [word]]" calls the bridge's invokable method of
 * that name with the words as text arguments. Returns the "ok" of its
 * record; a line with no word is not a command (and not recorded). */
bool runTestCommand(CoreBridge *core, const QString &line);

/* One tick of the automation timer. */
void pollTestCommands(CoreBridge *core);
