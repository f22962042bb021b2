/*
 * Builds a calls-model row with the four keys calls declares.
 */
#include "recording_link.h"

QJsonObject RecordingLink::call(const QString &id, const QString &state, bool onHold, bool muted)
{
	return {{"call", id}, {"state", state}, {"on_hold", onHold}, {"muted", muted}};
}
