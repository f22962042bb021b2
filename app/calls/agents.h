// The user's call-centre agent identities and their status: the list the
// core last reported, and a change of status asked through the core, which
// carries it to the service. Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariantList>

class Agents : public QObject
{
	Q_OBJECT

public:
	explicit Agents(CoreLink &link);

	QVariantList list() const { return list_; }

	/* Asks the core for the list ("agent.list", once the core is ready). */
	void refresh();
	/* A whole list from the core ("agent.changed" or the reply). */
	void take(const QJsonObject &holder);
	void setStatus(const QString &agent, const QString &status);

signals:
	void changed();

private:
	CoreLink &link_;
	QVariantList list_;
};
