// The network test: one step per check, all started at once; each step's
// outcome judged by its kind and worded for the user.
#include "diag.h"

#include "calltexts.h"
#include "jsonlistmodel.h"

#include <QHostAddress>
#include <QUrl>

namespace {

const QString running = QStringLiteral("running");

/* The kind's core command and its arguments; no command for "line". */
struct Check {
	QString cmd;
	QJsonObject args;
};

// An empty command tells startStep() to send nothing: one "diag.lines" request answers all the
// line steps together.
Check checkOf(const Diagnostics::Step &step)
{
	if (step.kind == QLatin1String("dns"))
		return {QStringLiteral("diag.dns"), {{"host", step.target}}};
	if (step.kind == QLatin1String("https"))
		return {QStringLiteral("diag.https"), {{"url", step.target + QStringLiteral("/v1/me")}}};
	// Drops the eight characters of "options:", so "options:acc1" gives the account "acc1"; the
	// step's target holds only the label for display.
	if (step.kind == QLatin1String("options"))
		return {QStringLiteral("diag.options"), {{"account", step.id.mid(8)}}};
	if (step.kind == QLatin1String("stun") || step.kind == QLatin1String("rtp"))
		return {QStringLiteral("diag.stun"),
			{{"server", step.target}, {"rtp", step.kind == QLatin1String("rtp")}}};
	return {};
}

const QString untested = QStringLiteral("untested");

/* A host written as a name, which a name lookup checks; an address (IPv4
 * or IPv6, bracketed or not) needs none. */
bool isName(const QString &host)
{
	QString bare = host;
	if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
		bare = bare.mid(1, bare.size() - 2);
	// An empty host is no name either, so without any line address no lookup step is added.
	return !bare.isEmpty() && QHostAddress(bare).isNull();
}

/* A STUN check that got no answer tested nothing: the server may be out
 * of reach, or down. The audio ports' check tells a blocked path only
 * when the server did answer the ordinary port's request (stun: that
 * step's status), and waits for that answer to judge. */
QString statusOf(const QString &kind, const QJsonObject &r, const QString &stun)
{
	const bool ok = r.value("ok").toBool();
	const auto okIf = [](bool good) { return good ? QStringLiteral("ok") : QStringLiteral("fail"); };
	// Mind the opposite senses: okIf() takes what is good, warnIf() what is bad.
	const auto warnIf = [](bool bad) { return bad ? QStringLiteral("warn") : QStringLiteral("ok"); };
	if (kind == QLatin1String("line"))
		return okIf(r.value("registered").toBool());
	// The check is about reaching the server, not about being let in: a 401 or 404 passes, a 503
	// fails.
	if (kind == QLatin1String("https"))
		return okIf(ok && r.value("status").toInt() < 500);
	// A round trip of 300 ms still passes, 301 ms warns.
	if (kind == QLatin1String("options"))
		return ok ? warnIf(r.value("rtt_ms").toInt() > 300) : QStringLiteral("fail");
	if (kind == QLatin1String("stun"))
		return ok ? warnIf(r.value("nat").toBool() && !r.value("port_kept").toBool()) : untested;
	if (kind == QLatin1String("rtp")) {
		if (ok)
			return QStringLiteral("ok");
		// Returning "running" keeps the step open although its own result is in; finishStep()
		// judges it again once the STUN step has its outcome.
		if (stun == running || stun == untested)
			return stun;
		return QStringLiteral("warn");
	}
	return okIf(ok);
}

QString ms(const QJsonObject &r, const char *key)
{
	// A missing figure reads as 0, and 12.6 gives "13".
	return QString::number(qRound64(r.value(QLatin1String(key)).toDouble()));
}

} // namespace

QString Diagnostics::firstDomain() const
{
	for (const QJsonObject &row : sources_.accounts.rows()) {
		QString aor = row.value("aor").toString();
		if (aor.isEmpty())
			continue;
		aor = aor.mid(aor.indexOf(QLatin1Char(':')) + 1);
		aor = aor.mid(aor.indexOf(QLatin1Char('@')) + 1);
		/* An IPv6 address stands in brackets, colons and all. */
		if (aor.startsWith(QLatin1Char('[')))
			return aor.left(aor.indexOf(QLatin1Char(']')) + 1);
		for (const QChar end : {QLatin1Char(';'), QLatin1Char('>'), QLatin1Char(':')})
			aor = aor.section(end, 0, 0);
		return aor;
	}
	return {};
}

void Diagnostics::addStep(const QString &id, const QString &kind, const QString &target)
{
	stepList_.append({id, kind, target, QStringLiteral("pending"), {}});
}

void Diagnostics::runNetworkTest()
{
	stepList_.clear();
	// Step ids repeat from run to run, so a late result under an old tag would otherwise finish a
	// step of the new run.
	tagSteps_.clear();
	const QString domain = firstDomain();
	if (isName(domain))
		addStep(QStringLiteral("dns_sip"), QStringLiteral("dns"), domain);
	if (sources_.mode() == QLatin1String("managed")) {
		const QString url = sources_.provUrl();
		/* A host that the SIP domain's step looks up already is listed
		 * once. */
		const QString host = QUrl(url, QUrl::TolerantMode).host(QUrl::FullyDecoded);
		if (isName(host) && host.compare(domain, Qt::CaseInsensitive) != 0)
			addStep(QStringLiteral("dns_prov"), QStringLiteral("dns"), host);
		addStep(QStringLiteral("https_prov"), QStringLiteral("https"), url);
	}
	for (const QJsonObject &row : sources_.accounts.rows()) {
		const QString id = row.value("id").toString();
		const QString label = row.value("label").toString();
		addStep(QStringLiteral("options:") + id, QStringLiteral("options"), label);
		addStep(QStringLiteral("line:") + id, QStringLiteral("line"), label);
	}
	// Both steps ask the same server: only then does the STUN step's answer say whether silence on
	// the audio ports means a blocked path.
	const QString stun = stunServer();
	addStep(QStringLiteral("stun"), QStringLiteral("stun"), stun);
	addStep(QStringLiteral("rtp"), QStringLiteral("rtp"), stun);

	for (Step &step : stepList_)
		step.status = running;
	/* The steps are all running before the first refusal can finish one. */
	const QList<Step> started = stepList_;
	// Goes through a copy because a send that fails at once finishes its step, and so writes to
	// stepList_, while this loop runs.
	for (const Step &step : started)
		startStep(step);
	const int sent = link_.send(QStringLiteral("diag.lines"), {},
				    [this](const QJsonObject &reply) { onLines(reply); });
	// With an empty reply onLines() finds no line listed and finishes every line step as not
	// registered.
	if (sent < 0)
		onLines({});
	emit stepsChanged();
}

// A check ends in two stages: the reply only says that the core took the command and under which
// tag, and the outcome comes later in a "diag.result" event that onResult() matches by that tag. A
// refusal finishes the step at once.
void Diagnostics::startStep(const Step &step)
{
	const Check check = checkOf(step);
	if (check.cmd.isEmpty())
		return;
	// The callback keeps the id, not the step: a new run may have rebuilt the list by the time the
	// reply comes.
	const QString id = step.id;
	const int sent = link_.send(check.cmd, check.args, [this, id](const QJsonObject &reply) {
		if (reply.value("ok").toBool()) {
			const QString tag = reply.value("data").toObject().value("tag").toString();
			for (const Step &s : std::as_const(stepList_))
				if (s.id == id)
					tagSteps_.insert(tag, id);
			return;
		}
		finishSteps(id, {{"ok", false}, {"error", reply.value("error")}});
	});
	/* The core isn't running: no answer will come, the step fails now. */
	if (sent < 0)
		finishSteps(id, {{"ok", false}, {"error", "not_running"}});
}

void Diagnostics::finishSteps(const QString &id, const QJsonObject &result)
{
	// finishStep() changes steps in place and emits stepsChanged from inside this loop, so a
	// listener must not start a new run directly from that signal.
	for (Step &s : stepList_)
		if (s.id == id)
			finishStep(s, result);
}

void Diagnostics::onLines(const QJsonObject &reply)
{
	const QJsonArray lines = reply.value("data").toObject().value("lines").toArray();
	for (const QJsonValue &entry : lines)
		finishSteps(QStringLiteral("line:") + entry.toObject().value("account").toString(),
			    entry.toObject());
	// Lines that the core didn't list count as not registered; left running, they would keep
	// networkRunning() true for ever.
	for (Step &s : stepList_)
		if (s.kind == QLatin1String("line") && s.status == running)
			finishStep(s, {{"registered", false}});
}

Diagnostics::Step *Diagnostics::stepByTag(const QString &tag)
{
	// An unknown tag gives an empty id, which no step has, so the result is ignored. The pointer
	// returned holds only until the list is rebuilt.
	const QString id = tagSteps_.value(tag);
	for (Step &s : stepList_)
		if (s.id == id)
			return &s;
	return nullptr;
}

// All steps are judged again because one outcome can settle another. If the audio ports' check
// fails first, its step stays "running"; when the STUN step then ends "ok" or "warn" it turns to
// "warn", and when that one ends "untested" it does too.
void Diagnostics::finishStep(Step &step, const QJsonObject &result)
{
	step.result = result;
	/* The STUN step first: the audio ports' step reads its status. */
	QString stun = running;
	// An empty result marks a step without an outcome, so whatever is passed in must hold at least
	// one field to count.
	for (Step *s : stepsToJudge()) {
		if (!s->result.isEmpty())
			s->status = statusOf(s->kind, s->result, stun);
		if (s->kind == QLatin1String("stun"))
			stun = s->status;
	}
	emit stepsChanged();
}

QList<Diagnostics::Step *> Diagnostics::stepsToJudge()
{
	// The pointers lead into stepList_ itself, so that finishStep() writes the real steps; use
	// them before the list changes.
	QList<Step *> steps;
	for (Step &s : stepList_)
		if (s.kind == QLatin1String("stun"))
			steps.prepend(&s);
		else
			steps.append(&s);
	return steps;
}

QVariantMap Diagnostics::describe(const Step &step) const
{
	const QJsonObject &r = step.result;
	const QString &st = step.status;
	// This is the judged status, not the result's own "ok" field. The phone server and STUN steps
	// read the field for their detail, so that a warning still shows its figures: an answer after
	// 450 ms gives both the time and the advice about delay.
	const bool ok = st == QLatin1String("ok");
	QString title, detail, advice;
	if (step.kind == QLatin1String("dns")) {
		title = tr("Name lookup: %1").arg(step.target);
		if (ok) {
			QStringList addresses;
			for (const QJsonValue &a : r.value("addresses").toArray())
				addresses << a.toString();
			detail = tr("%1 (%2 ms)").arg(addresses.join(QStringLiteral(", ")), ms(r, "ms"));
		}
		if (st == QLatin1String("fail"))
			advice = tr("The name doesn't resolve. Check the Internet connection or the DNS settings.");
	} else if (step.kind == QLatin1String("https")) {
		title = tr("Provisioning server (HTTPS)");
		if (ok)
			detail = tr("Reachable, certificate valid (%1 ms)").arg(ms(r, "ms"));
		if (st == QLatin1String("fail"))
			advice = tr("The provisioning server can't be reached securely. A firewall or proxy may block HTTPS, or the computer's clock is wrong.");
	} else if (step.kind == QLatin1String("options")) {
		title = tr("Phone server for line %1").arg(step.target);
		if (r.value("ok").toBool())
			detail = tr("Answers in %1 ms").arg(ms(r, "rtt_ms"));
		if (st == QLatin1String("warn"))
			advice = tr("The connection is slow; calls may have a delay.");
		else if (st == QLatin1String("fail"))
			advice = tr("The phone server doesn't answer. A firewall may block SIP (port 5060).");
	} else if (step.kind == QLatin1String("line")) {
		title = tr("Line %1 registration").arg(step.target);
		detail = ok ? tr("Connected")
			    : CallTexts::registrationReason(r.value("last").toString());
		if (!ok)
			advice = tr("The line can't receive calls. If this lasts, send a report to support.");
	} else if (step.kind == QLatin1String("stun")) {
		title = tr("Public address (NAT)");
		const QString address = r.value("public").toString();
		if (r.value("ok").toBool())
			detail = r.value("nat").toBool() ? tr("%1, behind a router").arg(address)
							 : tr("%1, direct").arg(address);
		if (st == QLatin1String("warn"))
			advice = tr("The router changes ports (symmetric NAT): audio may be one-way on some calls.");
		else if (st == untested)
			advice = r.value("error").toString() == QLatin1String("not_found")
					 ? tr("The STUN server %1 wasn't found: the public address wasn't tested.").arg(step.target)
					 : tr("No answer from the STUN server %1: the public address wasn't tested.").arg(step.target);
	} else if (step.kind == QLatin1String("rtp")) {
		title = tr("Audio path (UDP)");
		if (ok)
			detail = tr("UDP from the audio ports goes out");
		if (st == QLatin1String("warn"))
			advice = tr("UDP from the audio ports is blocked: calls may have no sound. Check the firewall.");
		else if (st == untested)
			advice = tr("Not tested: no STUN server answered.");
	}
	// Comes last to replace the detail chosen above, which for a running line would be a
	// registration reason drawn from an empty result.
	if (st == running)
		detail = tr("Testing…");
	return {{"id", step.id}, {"status", st}, {"title", title}, {"detail", detail}, {"advice", advice}};
}

QVariantList Diagnostics::steps() const
{
	QVariantList list;
	for (const Step &s : stepList_)
		list << describe(s);
	return list;
}

bool Diagnostics::networkRunning() const
{
	// False for an empty list too, so nothing seems to run before the first test.
	return std::any_of(stepList_.cbegin(), stepList_.cend(),
			   [](const Step &s) { return s.status == running; });
}

QString Diagnostics::networkSummary() const
{
	int fails = 0, warns = 0, notMade = 0;
	for (const Step &s : stepList_) {
		// One unfinished step is enough to hold the summary back, so a partial count is not shown.
		if (s.status == running || s.status == QLatin1String("pending"))
			return {};
		fails += s.status == QLatin1String("fail");
		warns += s.status == QLatin1String("warn");
		notMade += s.status == untested;
	}
	if (stepList_.isEmpty())
		return {};
	// The worst outcome alone is told: one failure and two warnings give "1 problem(s) found",
	// without the warnings.
	if (fails > 0)
		return tr("%n problem(s) found", nullptr, fails);
	if (warns > 0)
		return tr("Works, with %n warning(s)", nullptr, warns);
	if (notMade > 0)
		return tr("No problem found, %n check(s) not made", nullptr, notMade);
	return tr("All %n check(s) passed", nullptr, int(stepList_.size()));
}

void Diagnostics::onResult(const QJsonObject &ev)
{
	// Both tests end through "diag.result". The call test is asked about first, by its own tag,
	// which tagSteps_ doesn't hold.
	if (endsCallTest(ev)) {
		endQuality(ev);
		return;
	}
	if (Step *step = stepByTag(ev.value("tag").toString()))
		finishStep(*step, ev);
}
