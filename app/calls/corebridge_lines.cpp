// The lines (the core's SIP accounts) and their registration summary.
#include "corebridge.h"

namespace {

const QString registered = QStringLiteral("registered");
const QString registering = QStringLiteral("registering");
const QString failed = QStringLiteral("failed");
const QString none = QStringLiteral("none");

QString withoutProvPrefix(const QString &id)
{
	return id.startsWith(QLatin1String("prov:")) ? id.mid(5) : id;
}

} // namespace

QString CoreBridge::numberOf(const QString &text)
{
	if (!text.startsWith(QLatin1String("sip:")) &&
	    !text.startsWith(QLatin1String("sips:")))
		return text;
	const QString rest = text.mid(text.indexOf(QLatin1Char(':')) + 1);
	const qsizetype at = rest.indexOf(QLatin1Char('@'));
	return at > 0 ? rest.left(at) : rest;
}

bool CoreBridge::lineOk() const
{
	return registration_ == registered;
}

bool CoreBridge::canReportAudio() const
{
	return mode_ == QLatin1String("managed") &&
	       provState_ == QLatin1String("active");
}

void CoreBridge::onAccountState(const QJsonObject &ev)
{
	const QString id = ev.value("account").toString();
	const QJsonObject stored = accounts_.get(id);
	QJsonObject row{{"id", id},
			{"state", ev.value("state").toString()},
			{"reason", ev.value("reason").toString()},
			{"managed", id.startsWith(QLatin1String("prov:"))}};
	if (stored.value("label").toString().isEmpty())
		row.insert("label", withoutProvPrefix(id));
	if (ev.contains("display_name"))
		row.insert("display_name", ev.value("display_name").toString());
	if (ev.value("line").toInteger() > 0)
		row.insert("line", ev.value("line").toInteger());
	row.insert("has_backup", ev.contains("backup_registered"));
	if (ev.value("backup_registered").toBool())
		row.insert("backup_state", registered);
	else if (ev.value("failed_server").toString() == QLatin1String("backup"))
		row.insert("backup_state", failed);
	else if (stored.value("backup_state").toString() != failed)
		row.insert("backup_state", registering);
	accounts_.upsert(row);

	updateRegistration();
	emit registrationChanged();
}

void CoreBridge::updateRegistration()
{
	QString reg = accounts_.count() ? registered : none;
	QString bak = none;
	for (const QJsonObject &row : accounts_.rows()) {
		const QString state = row.value("state").toString();
		if (state == failed)
			reg = failed;
		else if (state != registered && reg != failed)
			reg = registering;

		if (!row.value("has_backup").toBool() || bak == failed)
			continue;
		const QString s = row.value("backup_state").toString();
		if (bak == none || s == failed ||
		    (s == registering && bak == registered))
			bak = s;
	}
	if (reg == registration_ && bak == backupRegistration_)
		return;
	registration_ = reg;
	backupRegistration_ = bak;
	emit registrationChanged();
}
