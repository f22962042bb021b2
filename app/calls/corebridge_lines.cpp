// The lines (the core's SIP accounts), their registration summary and
// status text, their names and the line to call a number back on.
#include "corebridge.h"

#include "areas.h"
#include "numberforms.h"

namespace {

// Keeps a row for each account from the core's state events and derives from the rows what the
// screens show: the list of lines, their names, a status text and one summary each for main and
// backup registration. onAccountState drives it: it updates the row, then the summary, then
// releases a number waiting to be dialled. The words below serve as row states and as summary
// values.
const QString registered = QStringLiteral("registered");
const QString registering = QStringLiteral("registering");
const QString failed = QStringLiteral("failed");
const QString none = QStringLiteral("none");

QString withoutProvPrefix(const QString &id)
{
	// The prefix is five characters long: "prov:201" becomes "201", and other ids stay whole.
	return id.startsWith(QLatin1String("prov:")) ? id.mid(5) : id;
}

} // namespace

// One line that has failed or is still connecting makes this false, as does having no line at all.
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
	// The id stands in as a label only while the row has none, so a label set elsewhere is not
	// overwritten.
	if (stored.value("label").toString().isEmpty())
		row.insert("label", withoutProvPrefix(id));
	if (ev.contains("display_name"))
		row.insert("display_name", ev.value("display_name").toString());
	// A line number of 0 or below counts as not given and leaves the stored one alone.
	if (ev.value("line").toInteger() > 0)
		row.insert("line", ev.value("line").toInteger());
	// The field's presence says that there is a backup server; its value says whether that server
	// is registered.
	row.insert("has_backup", ev.contains("backup_registered"));
	// A failed backup stays failed through events that don't mention it, until it registers. Any
	// other backup that isn't registered counts as registering.
	if (ev.value("backup_registered").toBool())
		row.insert("backup_state", registered);
	else if (ev.value("failed_server").toString() == QLatin1String("backup"))
		row.insert("backup_state", failed);
	else if (stored.value("backup_state").toString() != failed)
		row.insert("backup_state", registering);
	accounts_.upsert(row);

	emit linesChanged();
	emit forwardChanged();
	updateRegistration();
	/* Also the notify signal of lineStatus, which reads every line. */
	emit registrationChanged();
	// Comes after the row is stored, so the waiting number finds a line to go out on.
	dialPendingUri();
}

QVariantList CoreBridge::lines() const
{
	QVariantList list;
	qint64 unnumbered = 0;
	for (const QJsonObject &row : accounts_.rows()) {
		const QString id = row.value("id").toString();
		qint64 number = row.value("line").toInteger();
		// Managed lines without a number are counted 1, 2, 3 in the model's order; other lines
		// without one get 0.
		if (number <= 0)
			number = row.value("managed").toBool() ? ++unnumbered : 0;
		list.append(QVariantMap{{"account", id},
					{"line", number},
					{"label", lineName(id)},
					{"state", row.value("state").toString()},
					{"caller_id", row.value("caller_id").toString()},
					{"caller_ids", row.value("caller_ids").toVariant()}});
	}
	return list;
}

// Gives "Front desk (201)" when the display name differs from the label, otherwise just the label.
// An account that isn't in the model is named by its id without the prefix.
QString CoreBridge::lineName(const QString &account) const
{
	const QJsonObject row = accounts_.get(account);
	const QString label = accounts_.indexOf(account) >= 0
				      ? row.value("label").toString()
				      : withoutProvPrefix(account);
	const QString name = row.value("display_name").toString();
	return !name.isEmpty() && name != label
		       ? QStringLiteral("%1 (%2)").arg(name, label)
		       : label;
}

// Finds the line on which this number last appears as a caller, taking the first matching incoming
// row of the shown history. If that line no longer exists the result is empty; older rows are not
// tried.
QString CoreBridge::lineForNumber(const QString &number) const
{
	// Reduced the same way as the numbers of call rows, because the comparison below is exact.
	QString key = numberforms::numberOf(number.trimmed());
	key.remove(QLatin1Char(' '));
	if (key.isEmpty())
		return {};
	const JsonListModel &shown = std::as_const(areas_->history).shown();
	for (const QJsonObject &row : shown.rows()) {
		if (row.value("dir").toString() != QLatin1String("in") ||
		    row.value("number").toString() != key)
			continue;
		return knownLine(row.value("account").toString());
	}
	return {};
}

// Reports only the most pressing group: with 201 failed and 202 connecting, the text names 201
// alone. Working lines are listed only when no line is failed or connecting.
QString CoreBridge::lineStatus() const
{
	QStringList ok, down, connecting;
	for (const QJsonObject &row : accounts_.rows()) {
		const QString state = row.value("state").toString();
		const QString label = row.value("label").toString();
		if (state == registered)
			ok << label;
		else if (state == failed)
			down << label;
		else
			connecting << label;
	}
	const QString sep = QStringLiteral(", ");
	if (!down.isEmpty())
		return tr("Line %1 not connected, retrying…").arg(down.join(sep));
	if (!connecting.isEmpty())
		return tr("Line %1 connecting…").arg(connecting.join(sep));
	if (ok.isEmpty())
		return tr("No line set up");
	return tr("Line %1").arg(ok.join(sep));
}

QString CoreBridge::defaultLine() const
{
	return setting(QStringLiteral("calls.default_account"), QString()).toString();
}

void CoreBridge::setDefaultLine(const QString &account)
{
	// An unchanged choice is not written again.
	if (account == defaultLine())
		return;
	setSetting(QStringLiteral("calls.default_account"), account);
}

bool CoreBridge::defaultLineLocked() const
{
	return settingLocked(QStringLiteral("calls.default_account"));
}

// Reduces all lines to one state each for main and backup registration, where the worst one wins:
// failed, then registering, then registered. With no lines both are "none".
void CoreBridge::updateRegistration()
{
	QString reg = accounts_.count() ? registered : none;
	QString bak = none;
	for (const QJsonObject &row : accounts_.rows()) {
		const QString state = row.value("state").toString();
		// Once failed, the summary stays failed whatever the later rows say.
		if (state == failed)
			reg = failed;
		else if (state != registered && reg != failed)
			reg = registering;

		// Lines without a backup don't count, so the backup summary stays "none" when no line has
		// one.
		if (!row.value("has_backup").toBool() || bak == failed)
			continue;
		const QString s = row.value("backup_state").toString();
		// The first backup sets the value and later ones can only worsen it: registered followed
		// by registering gives registering, and the reverse order gives the same.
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
