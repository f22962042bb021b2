// The settings-watch list of settingswatch.h.
#include "settingswatch.h"

#include <algorithm>

void SettingsWatch::add(const QStringList &keys, CoreLink::Watch changed)
{
	rows_.append({keys, std::move(changed)});
}

void SettingsWatch::compare(const QVariantMap &before, const QVariantMap &after) const
{
	/* A copy: a row may add rows. */
	const QList<Row> rows = rows_;
	for (const Row &row : rows)
		if (std::any_of(row.keys.cbegin(), row.keys.cend(), [&](const QString &key) {
			    // A key missing from a map reads as an invalid QVariant, so gaining or losing a
			    // value counts as a change. The search stops at the first difference, so a row
			    // with two changed keys runs once.
			    return before.value(key) != after.value(key);
		    }))
			row.changed();
}

void SettingsWatch::touch(const QString &key) const
{
	// Copied as in compare(), since a row may call add() while the loop runs.
	const QList<Row> rows = rows_;
	for (const Row &row : rows)
		if (row.keys.contains(key))
			row.changed();
}
