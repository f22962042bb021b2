#include "transferchoices.h"

#include "corebridge.h"
#include "followrows.h"
#include "jsonlistmodel.h"

namespace {

QVariantMap choice(const QVariantMap &row)
{
	return {{"name", row.value("name").toString()}, {"number", row.value("number").toString()}};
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
	if (CoreBridge *core = this->core())
		choices = query_.isEmpty() ? colleaguesOf(*core) : matchesOf(*core);
	if (takeValue(choices_, choices))
		emit choicesChanged();
}

QVariantList TransferChoices::colleaguesOf(CoreBridge &core) const
{
	QVariantList out;
	const JsonListModel *contacts = core.contacts();
	for (int i = 0; i < contacts->rowCount() && out.size() < colleagues; ++i) {
		const QVariantMap row = contacts->item(i);
		const QString number = row.value("number").toString();
		if (row.value("source").toString() == "directory" && !number.isEmpty() &&
		    !core.ownNumber(number))
			out.append(choice(row));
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
		out.append(choice(row));
		if (out.size() == matches)
			break;
	}
	return out;
}
