// Bringing the main window forward. Interface thread only.
#pragma once

class CoreBridge;
class QQuickWindow;

/* Shows (or restores) the window, raises and activates it, and logs its
 * state before and 300 ms after. A null window only logs nothing. */
void raiseWindow(QQuickWindow *window, CoreBridge *core);
