// The user's calls that are up on another of the user's devices, per line,
// as the core reports them from the service's dialog events, and the one
// that the screens offer to pull here. Interface thread only.
#pragma once

#include "corelink.h"

#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class JsonListModel;

class CallsElsewhere : public QObject
{
	Q_OBJECT

public:
	/* calls: this computer's calls; lines: the lines, in their order. */
	CallsElsewhere(CoreLink &link, const JsonListModel &calls, const JsonListModel &lines);

	/* "dialog.state" of the user's own line: its answered calls replace
	 * what the line had. */
	void onDialogs(const QJsonObject &ev);
	/* The first answered call elsewhere, on the first line in the lines'
	 * order: {"account", "remote", "number", "name", "label"}; empty
	 * while this computer has a call up, or when none is known. */
	QVariantMap offered() const;

signals:
	/* What is offered may have changed (this computer's calls too). */
	void changed();

private:
	const JsonListModel &calls_;
	const JsonListModel &lines_;
	QHash<QString, QVariantList> answered_;
};
