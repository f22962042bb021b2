// The automation of the program's test build, "sv-ilo-test", which only
// the whole-program tests start; the shipped program has none of it. With
// SVILO_TEST_PROBE set at start, the screens write probe reports to the
// interface log, the messages' "attach" takes the files of
// SVILO_TEST_ATTACH ('|' between paths) without asking, commands read
// from "logs/test-cmd" run against the bridge and "logs/shot-request"
// takes pictures of the visible windows (a "shot" record each, then a
// "shots" record with all their titles); a notice of the bridge is
// pictured once its toast is drawn whole (a "notice-shot" record); results
// are written as probe records of the interface log. Interface thread
// only.
#pragma once

#include "programhooks.h"

#include <QString>

/* One line of the command file: "core <name> [JSON object]" sends a core
 * command; "<method> [word [word]]" calls the bridge's invokable method of
 * that name with the words as text arguments. Returns the "ok" of its
 * record; a line with no word is not a command (and not recorded). */
bool runTestCommand(CoreBridge *core, const QString &line);

/* One tick of the automation timer. */
void pollTestCommands(CoreBridge *core);
