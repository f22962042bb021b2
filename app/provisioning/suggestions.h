// The user's suggestions to the service: sending one, and the list of
// those sent before, as the service keeps it. Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariantList>

class Suggestions : public QObject
{
	Q_OBJECT

public:
	explicit Suggestions(CoreLink &link);

	QVariantList list() const { return list_; }

	void send(const QString &kind, const QString &title, const QString &body);
	/* Asks the core for the list ("feedback.list"). */
	void load();

signals:
	void changed();
	/* The outcome of a suggestion sent; ref: the service's reference. */
	void sent(bool ok, const QString &ref, const QString &error);

private:
	CoreLink &link_;
	QVariantList list_;
};
