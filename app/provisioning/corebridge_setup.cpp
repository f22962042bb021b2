// The lines after each configuration that the core applied, and leaving
// the chosen way of setting up this computer.
#include "corebridge.h"

#include "areas.h"
#include "numberforms.h"

#include <QDateTime>
#include <QJsonArray>

namespace {

bool isProvisioned(const QString &id)
{
	return id.startsWith(QLatin1String("prov:"));
}

} // namespace

void CoreBridge::onProvConfig()
{
	syncState_.insert("last", QDateTime::currentMSecsSinceEpoch() / 1000.0);
	// Read before the flag is cleared below: a configuration that comes while no sync is running
	// gives no notice.
	if (syncState_.value("syncing").toBool())
		showNotice(tr("Synced with Sulvan."));
	syncState_.insert("syncing", false);
	syncState_.insert("error", QString());
	emit syncStateChanged();
	areas_->history.refreshCallLog();
	send("account.list", {},
	     [this](const QJsonObject &r) { rebuildLines(r); });
}

// A reply without data yields an empty array: no row changes, but the three signals still go out.
void CoreBridge::rebuildLines(const QJsonObject &reply)
{
	const QJsonArray accounts =
		reply.value("data").toObject().value("accounts").toArray();
	for (const QJsonValue &value : accounts) {
		const QJsonObject a = value.toObject();
		const QString id = a.value("id").toString();
		const QString aor = a.value("aor").toString();
		// The label is the number in the address, else the id without its "prov:" (5 characters,
		// so "prov:ab12" shows as "ab12"), else the whole id.
		QJsonObject row{{"id", id},
				{"aor", aor},
				{"managed", isProvisioned(id)},
				{"label", !aor.isEmpty() ? numberforms::numberOf(aor)
					  : isProvisioned(id) ? id.mid(5)
							      : id},
				{"caller_id", a.value("caller_id").toVariant().toString()},
				{"caller_ids", a.value("caller_ids").toArray()}};
		if (a.contains("display_name"))
			row.insert("display_name", a.value("display_name"));
		// A missing line number reads as 0 and is left out like a 0 itself.
		if (a.value("line").toInteger() > 0)
			row.insert("line", a.value("line").toInteger());
		accounts_.upsert(row);
	}
	emit linesChanged();
	emit forwardChanged();
	emit registrationChanged();
}

void CoreBridge::leaveSetup()
{
	if (mode_ == QLatin1String("managed")) {
		send("prov.stop");
		// Gathered first, so that no row is removed while the rows are walked.
		QStringList provisioned;
		for (const QJsonObject &row : accounts_.rows())
			if (isProvisioned(row.value("id").toString()))
				provisioned << row.value("id").toString();
		for (const QString &id : provisioned) {
			send("account.remove", {{"account", id}});
			accounts_.remove(id);
		}
		emit linesChanged();
	}
	// Runs in either mode, so a manual account goes too when the managed way is left.
	send("account.remove", {{"account", "manual"}});
	accounts_.remove(QStringLiteral("manual"));
	// The choice goes from memory and from the preferences before listeners hear of it.
	mode_.clear();
	prefs_.remove("mode");
	prefs_.sync();
	emit modeChanged();
}
