// The settings-watch list: the rows that the areas hand over ({the keys an
// area follows, what it does then}) and the calls after the core announces
// its settings. A row runs once for an announcement that gives any of its
// keys another value or lock, and when the core refuses a change of one of
// them (the area then shows the value it has again); rows run in the
// order they were added. Interface thread only.
#pragma once

#include "corelink.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

class SettingsWatch
{
public:
	void add(const QStringList &keys, CoreLink::Watch changed);
	/* Runs the rows of the keys whose entries differ from before to
	 * after. */
	void compare(const QVariantMap &before, const QVariantMap &after) const;
	/* Runs the rows that follow key. */
	void touch(const QString &key) const;

private:
	struct Row {
		QStringList keys;
		CoreLink::Watch changed;
	};
	QList<Row> rows_;
};
