#include "bus_witness.h"

#include <QDBusConnection>

BusWitness::BusWitness(const QString &path, const QString &interface, const QString &name)
{
	/* No sender in the match: the receivers of the process may still know
	 * the service's previous owner, the witness is told either way. */
	QDBusConnection::sessionBus().connect(QString(), path, interface, name, this,
					      SLOT(seen(QDBusMessage)));
}

void BusWitness::seen(const QDBusMessage &message)
{
	received_ << message.arguments();
}
