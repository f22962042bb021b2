// The SIP account typed by hand: kept in the preferences (with its
// password, so the file is for its owner's eyes only) and added to the
// core under the id "manual". Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariantMap>

class Activation;
class Lines;

class ManualAccount : public QObject
{
	Q_OBJECT

public:
	/* activation: saving chooses the manual way; lines: its line. */
	ManualAccount(CoreLink &link, Activation &activation, Lines &lines);

	/* The account as kept; empty when none. */
	QVariantMap account() const;
	/* Replaces the account and adds it to the core. */
	void save(const QVariantMap &acc);
	/* Adds the kept account to the core; a refusal is told. */
	void add();

private:
	CoreLink &link_;
	Activation &activation_;
	Lines &lines_;
};
