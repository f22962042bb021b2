// A desktop service's signal as this process receives it, whoever sends
// it: once the witness has one, every receiver of the process on the same
// bus connection has had it too (the bus hands a signal to all of them at
// once). Tests wait on it where they check that a signal changed nothing.
#pragma once

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QVariantList>

class BusWitness : public QObject
{
	Q_OBJECT

public:
	/* The signal of that name on the session bus. */
	BusWitness(const QString &path, const QString &interface, const QString &name);

	/* The arguments of each signal received so far, in the order they
	 * came. */
	QList<QVariantList> received() const { return received_; }
	/* Whether one came with exactly these arguments. */
	bool received(const QVariantList &arguments) const { return received_.contains(arguments); }

private slots:
	void seen(const QDBusMessage &message);

private:
	QList<QVariantList> received_;
};
