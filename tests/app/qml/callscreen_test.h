// The fixture of the call screens' tests (the calls column, the call card
// and its statistics): the screen fixture with the answer to the cards'
// questions about the places of their numbers.
#pragma once

#include "screen_test.h"

class CallScreenTest : public ScreenTest
{
	Q_OBJECT

protected slots:
	void init();

protected:
	/* The cards ask for the places of their numbers on the turn of the
	 * event loop after they are made: lets the window lay out its cards
	 * and that turn run, then answers every question with these places
	 * (number -> {"label", ...}), none by default, as a core whose place
	 * tables are all at hand. */
	void settlePlaces(const QJsonObject &places = {});
};
