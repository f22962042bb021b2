/*
 * Keeps one row per account, merged from two sources: rebuild() brings addresses, labels and
 * caller IDs from the account list, and onState() brings the registration from events. Both count
 * on upsert() keeping the stored fields that a new row leaves out. updateRegistration() derives
 * the summary from the rows, and the lookups by number search the rows or the shown history.
 */
#include "lines.h"

#include "history.h"
#include "numberforms.h"

#include <QJsonArray>

namespace {

const QString registered = QStringLiteral("registered");
const QString registering = QStringLiteral("registering");
const QString failed = QStringLiteral("failed");
const QString none = QStringLiteral("none");
const QString defaultLineKey = QStringLiteral("calls.default_account");

bool isProvisioned(const QString &id)
{
	return id.startsWith(QLatin1String("prov:"));
}

QString withoutProvPrefix(const QString &id)
{
	// "prov:" is 5 characters long, so "prov:12" gives "12".
	return isProvisioned(id) ? id.mid(5) : id;
}

} // namespace

Lines::Lines(CoreLink &link, const History &history)
	: link_(link), history_(history),
	  accounts_("id", {"id", "aor", "state", "reason", "managed", "label",
			   "display_name", "line"})
{
	static const EventRow<Lines> events[] = {
		{"account.state", [](Lines &l, const QJsonObject &ev) { l.onState(ev); }},
	};
	routeEvents(link_, *this, events);
	link_.watchSettings({defaultLineKey}, [this] { emit defaultLineChanged(); });
}

bool Lines::ok() const
{
	// One line that isn't registered is enough to make this false, and so is having no line,
	// because the summary takes the worst state.
	return registration_ == registered;
}

void Lines::onState(const QJsonObject &ev)
{
	const QString id = ev.value("account").toString();
	const QJsonObject stored = accounts_.get(id);
	QJsonObject row{{"id", id},
			{"state", ev.value("state").toString()},
			{"reason", ev.value("reason").toString()},
			{"managed", isProvisioned(id)}};
	// A label is made from the id only while none is stored; otherwise it would overwrite the one
	// rebuild() took from the address.
	if (stored.value("label").toString().isEmpty())
		row.insert("label", withoutProvPrefix(id));
	// A report without a name leaves the stored one alone, whereas an empty name replaces it.
	if (ev.contains("display_name"))
		row.insert("display_name", ev.value("display_name").toString());
	if (ev.value("line").toInteger() > 0)
		row.insert("line", ev.value("line").toInteger());
	row.insert("transport", ev.value("transport").toString());
	row.insert("has_backup", ev.contains("backup_registered"));
	// A failed backup stays failed through later reports until one says it is registered.
	// Otherwise the state is registering, even for a line without a backup; updateRegistration()
	// skips that line by has_backup.
	if (ev.value("backup_registered").toBool())
		row.insert("backup_state", registered);
	else if (ev.value("failed_server").toString() == QLatin1String("backup"))
		row.insert("backup_state", failed);
	else if (stored.value("backup_state").toString() != failed)
		row.insert("backup_state", registering);
	accounts_.upsert(row);

	emit changed();
	// The summary has to be current before the two signals below go out, as their listeners may
	// read ok() or registration().
	updateRegistration();
	/* Also the notify signal of the status text, which reads every
	 * line. */
	emit registrationChanged();
	emit stateArrived();
}

QVariantList Lines::list() const
{
	QVariantList list;
	qint64 unnumbered = 0;
	for (const QJsonObject &row : accounts_.rows()) {
		const QString id = row.value("id").toString();
		qint64 number = row.value("line").toInteger();
		// Managed lines without a number are counted 1, 2, 3 in row order; an unmanaged line
		// without one gets 0.
		if (number <= 0)
			number = row.value("managed").toBool() ? ++unnumbered : 0;
		list.append(QVariantMap{{"account", id},
					{"line", number},
					{"label", name(id)},
					{"state", row.value("state").toString()},
					{"reason", row.value("reason").toString()},
					{"transport", row.value("transport").toString()},
					{"caller_id", row.value("caller_id").toString()},
					{"caller_ids", row.value("caller_ids").toArray().toVariantList()}});
	}
	return list;
}

QString Lines::name(const QString &account) const
{
	const QJsonObject row = accounts_.get(account);
	// Asking indexOf() tells a known row with an empty label from an unknown account, which is
	// named by its id without the prefix.
	const QString label = accounts_.indexOf(account) >= 0
				      ? row.value("label").toString()
				      : withoutProvPrefix(account);
	const QString displayName = row.value("display_name").toString();
	return !displayName.isEmpty() && displayName != label
		       ? QStringLiteral("%1 (%2)").arg(displayName, label)
		       : label;
}

QString Lines::known(const QString &account) const
{
	return !account.isEmpty() && accounts_.indexOf(account) >= 0 ? account
								     : QString();
}

QString Lines::forNumber(const QString &number) const
{
	QString key = numberforms::numberOf(number.trimmed());
	// The history's numbers are compared as exact text below, so a space left in the key would
	// prevent a match.
	key.remove(QLatin1Char(' '));
	if (key.isEmpty())
		return {};
	// The first match decides, so this relies on the history listing the newest call first. If
	// that call's line is gone the result is empty, and older calls are not tried.
	for (const QJsonObject &row : history_.shown().rows()) {
		if (row.value("dir").toString() != QLatin1String("in") ||
		    row.value("number").toString() != key)
			continue;
		return known(row.value("account").toString());
	}
	return {};
}

QString Lines::status() const
{
	QStringList up, down, connecting;
	for (const QJsonObject &row : accounts_.rows()) {
		const QString state = row.value("state").toString();
		const QString label = row.value("label").toString();
		if (state == registered)
			up << label;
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
	if (up.isEmpty())
		return tr("No line set up");
	return tr("Line %1").arg(up.join(sep));
}

QString Lines::defaultLine() const
{
	return link_.setting(defaultLineKey, QString()).toString();
}

void Lines::setDefaultLine(const QString &account)
{
	if (account == defaultLine())
		return;
	link_.setSetting(defaultLineKey, account);
}

QString Lines::ownLine(const QString &number) const
{
	const QString user = numberforms::numberOf(number.trimmed());
	const QString key = numberforms::numberKey(user);
	if (user.isEmpty())
		return {};
	// An address may be a name instead of a number, hence the comparison as text. An empty key
	// must not count as equal, or two names without a key would match each other.
	const auto same = [&](const QString &own) {
		return own.compare(user, Qt::CaseInsensitive) == 0 ||
		       (!key.isEmpty() && numberforms::numberKey(own) == key);
	};
	for (const QJsonObject &row : accounts_.rows()) {
		bool own = same(numberforms::numberOf(row.value("aor").toString())) ||
			   same(row.value("caller_id").toString());
		for (const QJsonValue &id : row.value("caller_ids").toArray())
			own = own || same(id.toObject().value("number").toString());
		if (own)
			return row.value("id").toString();
	}
	return {};
}

bool Lines::isOwn(const QString &number) const
{
	// Stricter than ownLine(), which can also match a name that has no number key.
	return !numberforms::numberKey(number).isEmpty() && !ownLine(number).isEmpty();
}

bool Lines::defaultLineLocked() const
{
	return link_.settingLocked(defaultLineKey);
}

void Lines::rebuild(const QJsonObject &reply)
{
	const QJsonArray accounts =
		reply.value("data").toObject().value("accounts").toArray();
	// Rows missing from the reply stay in the model; taking rows out is left to drop() and
	// dropManaged().
	for (const QJsonValue &value : accounts) {
		const QJsonObject a = value.toObject();
		const QString id = a.value("id").toString();
		const QString aor = a.value("aor").toString();
		QJsonObject row{{"id", id},
				{"aor", aor},
				{"managed", isProvisioned(id)},
				{"label", !aor.isEmpty() ? numberforms::numberOf(aor)
							 : withoutProvPrefix(id)},
				{"caller_id", a.value("caller_id").toVariant().toString()},
				{"caller_ids", a.value("caller_ids").toArray()}};
		if (a.contains("display_name"))
			row.insert("display_name", a.value("display_name"));
		if (a.value("line").toInteger() > 0)
			row.insert("line", a.value("line").toInteger());
		if (a.contains("transport"))
			row.insert("transport", a.value("transport").toString());
		accounts_.upsert(row);
	}
	emit changed();
	// The status text shows the labels, which may have changed here although no registration did.
	emit registrationChanged();
}

void Lines::reload()
{
	link_.send("account.list", {}, [this](const QJsonObject &r) { rebuild(r); });
}

void Lines::put(const QJsonObject &row)
{
	accounts_.upsert(row);
	emit changed();
}

void Lines::drop(const QString &account, bool tellCore)
{
	dropRow(account, tellCore);
	emit changed();
}

void Lines::dropRow(const QString &account, bool tellCore)
{
	if (tellCore)
		link_.send("account.remove", {{"account", account}});
	accounts_.remove(account);
}

void Lines::dropManaged(bool tellCore)
{
	// The ids are collected first because dropRow() removes rows from the list being walked.
	QStringList managed;
	for (const QJsonObject &row : accounts_.rows())
		if (isProvisioned(row.value("id").toString()))
			managed << row.value("id").toString();
	for (const QString &id : managed)
		dropRow(id, tellCore);
	emit changed();
}

void Lines::updateRegistration()
{
	// Starts at the best state and only gets worse: registered and connecting give registering,
	// and one failed line gives failed whatever the order of the rows.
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
		// Failed outranks registering, which outranks registered. The first line with a backup
		// replaces none, so registered followed by registering ends as registering.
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
