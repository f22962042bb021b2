// The user's calls that are up on another of the user's devices, per line,
// as the core reports them from the service's dialog events, and the one
// that the screens offer to pull here. Interface thread only.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class CoreBridge;

class CallsElsewhere
{
public:
	explicit CallsElsewhere(CoreBridge &bridge) : bridge_(bridge) {}

	/* "dialog.state" of the user's own line: its answered calls replace
	 * what the line had. */
	void onDialogs(const QJsonObject &ev);
	/* The first answered call elsewhere, on the first line in the lines'
	 * order: {"account", "remote", "number", "name", "label"}; empty
	 * while this computer has a call up, or when none is known. */
	QVariantMap offered() const;

private:
	CoreBridge &bridge_;
	QHash<QString, QVariantList> answered_;
};
