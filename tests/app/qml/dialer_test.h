// The fixture of the dialer's screen tests (the dialer page and the
// caller-ID dialog): the screen fixture with the lines as the core lists
// them after a configuration, and the words that read the caller-ID
// questions and key tones that reached the core.
#pragma once

#include "screen_test.h"

#include <QJsonArray>
#include <QStringList>

class DialerTest : public ScreenTest
{
	Q_OBJECT

protected:
	/* The lines as the core lists them after a configuration ({id,
	 * caller_ids, ...} each), then each line's registration state. */
	static void setLines(const QJsonArray &accounts, const QStringList &states);
	/* The caller-ID questions sent since the commands were last cleared,
	 * each as "to@account" (nothing after "@" without an account). */
	static QStringList suggestedFor();
	/* The last caller-ID question about that destination; empty when
	 * none. */
	static QJsonObject suggestion(const QString &to);
	/* The key of each key tone asked of the core, in order. */
	static QStringList tones();
};
