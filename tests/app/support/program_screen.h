// What the real program's main window shows and a click on it, as a person
// would see and use it: pictures taken by the probe and read with OCR,
// and clicks of the X server's pointer at the positions that the probe
// reports (window coordinates).
#pragma once

#include "program_run.h"

#include <QImage>
#include <QJsonValue>
#include <QPoint>
#include <QRect>
#include <QStringList>

#include <functional>

/* Pictures that take() gives (a file; empty when none was taken) until
 * read() on one gives a text that ok() accepts, for up to five minutes (the
 * window may still be settling); the last text read. A picture the same
 * as the last one read is not read again: the next is taken at once. */
QString readPicturesUntil(const std::function<QString()> &take,
			  const std::function<QString(const QImage &)> &read,
			  const std::function<bool(const QString &)> &ok);

/* The words of a whole picture of a window. */
QString readWholeShot(const QImage &shot);
/* Pictures of the main window until one shows every word of words in
 * part of it (all of it when part is empty), as readPicturesUntil(); the
 * last text read. Any case: OCR reads some small letters as capitals (and
 * "Ilo" as "llo", so words leave the name out). */
QString readMainWindowUntil(const ProgramHome &home, const QStringList &words,
			    const QRect &part = QRect(),
			    Qt::CaseSensitivity cs = Qt::CaseInsensitive);
/* The same, with the part that where() gives when each picture is taken:
 * a control's place that the probe reports may be from before the window
 * laid the control out, which the next picture does, so where() asks for
 * the last report again (a picture is read again when its part moved);
 * nothing is read while it gives an empty part (no place reported). */
QString readMainWindowUntil(const ProgramHome &home, const QStringList &words,
			    const std::function<QRect()> &where,
			    Qt::CaseSensitivity cs = Qt::CaseInsensitive);
/* A box of that size around a reported position [x, y]: where a control
 * is, read alone (light text on a coloured button reads well only so). */
QRect boxAround(const QJsonValue &at, const QSize &size);
/* Whether text has every word of words, any case unless cs says. */
bool showsWords(const QString &text, const QStringList &words,
		Qt::CaseSensitivity cs = Qt::CaseInsensitive);
/* A click of the first button at a reported position [x, y] in the
 * visible window of that title; false when there is no such position or
 * window. */
bool clickInWindow(const QString &title, const QJsonValue &at);
/* The pointer moved to a reported position [x, y] in the visible window
 * of that title, and left there; false as clickInWindow(). */
bool pointInWindow(const QString &title, const QJsonValue &at);
/* Clicks where at() reports, again at its newest place every few seconds
 * until done() holds (up to timeoutMs): a click that came while the window
 * was still being laid out or covered is not lost. While at() gives no
 * place, nothing is clicked. Whether done() held. */
bool clickUntil(const QString &title, const std::function<QJsonValue()> &at,
		const std::function<bool()> &done, int timeoutMs);
/* Turns the mouse wheel at over (window coordinates) on the settings
 * page of the main window of that title until its probe puts the field's
 * centre between top and bottom in two reports in a row: the page has
 * settled there (sections above the field grow and shrink as their data
 * come). Whether it got there. */
bool wheelSettingsTo(const ProgramHome &home, const QString &title, const QPoint &over,
		     const QString &field, int top, int bottom);
/* Where pictures of the main window show a word (one that starts with
 * word, any case), as readPicturesUntil(): its centre in the window, or
 * (-1, -1). */
QPoint findInMainWindow(const ProgramHome &home, const QString &word);
/* Waits (up to timeoutMs) until two reports of the call card in a row put
 * its hang-up button at one place: the card has grown into its answered
 * layout, and a click there hangs up. */
bool callCardSettled(const ProgramHome &home, int timeoutMs);
/* xdotool on the visible window of that title ("%1" in the arguments
 * stands for it); false when it fails. */
bool onWindow(const QString &title, const QStringList &args);
/* The keyboard given to the visible window of that title, then a key
 * pressed there (an xdotool key name: "Escape", "Tab"). */
bool keyInWindow(const QString &title, const QString &key);
