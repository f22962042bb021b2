// The incoming-call popup process: run by the program's entry point instead
// of the application when it is started with "--incoming-popup".
#pragma once

/* Shows the window of the popup and speaks the line protocol on standard
 * input and output until the input ends. Returns the exit code: 1 when
 * the window can't be created, else the event loop's (0 at the end of
 * input). */
int incomingPopupMain(int argc, char **argv);
