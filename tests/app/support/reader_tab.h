// Tab pressed in the real program's window (real X keys), as a keyboard
// and screen reader user does, the focus followed through the
// accessibility tree.
#pragma once

#include "atspi_tree.h"
#include "program_screen.h"

#include <QString>
#include <QTest>

#include <functional>

/* Tab in the window of that title: whether the focus moved within
 * timeoutMs. */
inline bool tabMovedFocus(const AtspiTree &tree, const QString &title, int timeoutMs)
{
	const int before = tree.focus().moves();
	return keyInWindow(title, "Tab") && QTest::qWaitFor([&] { return tree.focus().moves() > before; }, timeoutMs);
}

/* Tab in the window of that title from the focus until it reaches what
 * reached() takes, as far as once round the window (each move within
 * timeoutMs); whether it did. */
inline bool tabUntil(const AtspiTree &tree, const QString &title, int timeoutMs,
		     const std::function<bool(const AtspiObject &)> &reached)
{
	for (int step = 0; step < 80; ++step) {
		if (!tabMovedFocus(tree, title, timeoutMs))
			return false;
		if (reached(*tree.focus().last()))
			return true;
	}
	return false;
}

/* The same, until the control of that name. */
inline bool tabUntil(const AtspiTree &tree, const QString &title, int timeoutMs, const QString &name)
{
	return tabUntil(tree, title, timeoutMs, [&](const AtspiObject &o) { return tree.name(o) == name; });
}
