// Calls-model rows written as text for test tables: "c1 incoming, c2
// established held muted" (words after the state: held, muted).
#pragma once

#include "recording_link.h"

inline QList<QJsonObject> callRows(const QString &spec)
{
	QList<QJsonObject> rows;
	for (const QString &item : spec.split(',', Qt::SkipEmptyParts)) {
		const QStringList words = item.split(' ', Qt::SkipEmptyParts);
		rows << RecordingLink::call(words.value(0), words.value(1), words.contains("held"),
					    words.contains("muted"));
	}
	return rows;
}
