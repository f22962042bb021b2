/*
 * Makes the whole list again at each change of the query, the contacts or the lines: an empty
 * query walks the contact list for colleagues, any other asks Core's search. Both ways leave out
 * the user's own numbers and stop at their limit, and the result is notified if it differs from
 * the one held.
 */
#include "transferchoices.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"

namespace {

QVariantMap choice(const QString &name, const QString &number)
{
	return {{"name", name}, {"number", number}};
}

} // namespace

TransferChoices::TransferChoices(QObject *parent) : CoreFollower(parent) {}

void TransferChoices::connectTo(CoreBridge *core)
{
	connect(core, &CoreBridge::linesChanged, this, &TransferChoices::readAll);
	followRows(core->contacts(), this, [this] { readAll(); });
}

void TransferChoices::setQuery(const QString &query)
{
	if (!takeValue(query_, query))
		return;
	emit queryChanged();
	readAll();
}

void TransferChoices::readAll()
{
	QVariantList choices;
	// Without Core the choices stay empty, which also clears those shown before.
	if (CoreBridge *core = this->core())
		choices = query_.isEmpty() ? colleaguesOf(*core) : matchesOf(*core);
	if (takeValue(choices_, choices))
		emit choicesChanged();
}

QVariantList TransferChoices::colleaguesOf(CoreBridge &core) const
{
	/* Read by role: a whole row would parse its contact's record. */
	const JsonListModel *contacts = core.contacts();
	// Finding a role by its name searches the table, so the three are looked up once, ahead of the
	// loop.
	const QHash<int, QByteArray> roles = contacts->roleNames();
	const int sourceRole = roles.key("source"), nameRole = roles.key("name"),
		  numberRole = roles.key("number");
	QVariantList out;
	// The limit counts the rows kept, not those read: skipped contacts don't use up a place, and
	// the walk goes on to the sixth colleague or the end of the list.
	for (int i = 0; i < contacts->rowCount() && out.size() < colleagues; ++i) {
		const QModelIndex row = contacts->index(i);
		const QString number = row.data(numberRole).toString();
		if (row.data(sourceRole).toString() == "directory" && !number.isEmpty() &&
		    !core.ownNumber(number))
			out.append(choice(row.data(nameRole).toString(), number));
	}
	return out;
}

QVariantList TransferChoices::matchesOf(const CoreBridge &core) const
{
	QVariantList out;
	// One more than kept: the typed number itself may be among them.
	for (const QVariant &match : core.searchContacts(query_, matches + 1)) {
		const QVariantMap row = match.toMap();
		const QString number = row.value("number").toString();
		if (number == query_ || core.ownNumber(number))
			continue;
		out.append(choice(row.value("name").toString(), number));
		// With a limit of 4, five matches are asked for: if one is the typed number, four remain;
		// if none is dropped, the loop ends at the fourth. Own numbers among the five can leave
		// fewer.
		if (out.size() == matches)
			break;
	}
	return out;
}
