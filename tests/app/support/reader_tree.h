// A window's accessibility tree as Qt's accessibility interface hands it
// to an assistive technology (a screen reader): the objects that show,
// their roles, names, descriptions and states, read the way the reader
// walks them. Interface thread only.
#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

class QQuickWindow;

/* A screen reader starts: the process's accessibility turns on, as the
 * platform turns it on when one comes (the screens' controls take their
 * roles, and the names the screens make only for a reader are made). The
 * offscreen platform never says that one is there: what is made after
 * this believes that nobody reads (start once the screen is made), and
 * the names that the controls take from the platform's own state (a
 * button's text) stay empty. */
void screenReaderStarts();

/* The objects under the window that show (none of their ancestors hidden
 * or invisible), depth first, the window's own interface excluded. */
QList<QAccessibleInterface *> shownObjects(QQuickWindow *window);

/* The first shown object of that role whose name is name; null when there
 * is none. */
QAccessibleInterface *shownObject(QQuickWindow *window, QAccessible::Role role, const QString &name);

/* The shown objects of that role, in the order of the tree. */
QList<QAccessibleInterface *> shownOfRole(QQuickWindow *window, QAccessible::Role role);

/* One line per shown object, "role: name | description [states]", for a
 * failure's message. */
QString readOut(QQuickWindow *window);

/* A text as the screens draw it, as a reader hears it in a description:
 * each separator drawn between its parts ("  ·  ") a pause (", "). */
QString spoken(const QString &drawn);

/* The name of a role ("ListItem"). */
QString roleName(QAccessible::Role role);
