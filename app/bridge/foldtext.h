// The form of a text that a search compares: without accents and in lower
// case, so that a name typed plainly finds the name written with its
// accents and capitals.
#pragma once

#include <QString>

/* Decomposed, its non-spacing marks dropped, in lower case. */
QString foldText(const QString &text);
