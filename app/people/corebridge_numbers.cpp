// The forms of numbers as the screens see them: the contact name of a
// number, the text that stands for a caller, and numbers written for
// display, typed or pasted.
#include "corebridge.h"
#include "numberforms.h"

QString CoreBridge::lookupName(const QString &number) const
{
	const QString key = numberforms::numberKey(number);
	return key.isEmpty() ? QString() : nameIndex_.value(key);
}

bool CoreBridge::hasContact(const QString &number) const
{
	return !lookupName(number).isEmpty();
}

QString CoreBridge::displayFor(const QString &peer, const QString &peerName) const
{
	const QString number = numberOf(peer);
	const QString name = lookupName(number);
	/* A contact's name with letters wins over what the network says;
	 * a caller name with letters over a contact named by digits. */
	if (!numberforms::isNumberText(name))
		return name;
	if (!numberforms::isNumberText(peerName))
		return peerName;
	return name.isEmpty() ? number : name;
}

QString CoreBridge::prettyNumber(const QString &number) const
{
	return numberforms::prettyNumber(number);
}

QString CoreBridge::normalizeNumber(const QString &text) const
{
	return numberforms::normalizeNumber(text);
}

QString CoreBridge::pastedNumber(const QString &text) const
{
	return numberforms::pastedNumber(text);
}
