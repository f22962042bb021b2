// The call-quality test: a short call from the first registered line to the
// echo service, whose live and final figures the core reports.
#include "diag.h"

#include "calltexts.h"
#include "jsonlistmodel.h"

void Diagnostics::startQualityTest(bool voice)
{
	/* One test at a time: a second start would only be refused by the
	 * core, and its refusal would hide the test that goes on. */
	if (qualityRunning_)
		return;
	QString account;
	for (const QJsonObject &row : sources_.accounts.rows())
		if (row.value("state").toString() == QLatin1String("registered")) {
			account = row.value("id").toString();
			break;
		}
	qualityData_ = {{"phase", "calling"}, {"voice", voice}};
	if (account.isEmpty()) {
		qualityData_.insert("error", "no_line");
		qualityData_.insert("phase", "done");
		emit qualityChanged();
		return;
	}
	qualityRunning_ = true;
	emit qualityChanged();
	const QJsonObject args{{"account", account}, {"to", echoNumber()}, {"seconds", qualitySeconds_}, {"voice", voice}};
	const int sent = link_.send(QStringLiteral("diag.call_test"), args, [this](const QJsonObject &reply) {
		if (reply.value("ok").toBool()) {
			const QJsonObject data = reply.value("data").toObject();
			callTestTag_ = data.value("tag").toString();
			return;
		}
		qualityRunning_ = false;
		qualityData_.insert("error", reply.value("error").toString());
		qualityData_.insert("phase", "done");
		emit qualityChanged();
	});
	/* No core to answer: the test ends here instead of calling for ever. */
	if (sent < 0) {
		qualityRunning_ = false;
		qualityData_.insert("error", "not_running");
		qualityData_.insert("phase", "done");
		emit qualityChanged();
	}
}

void Diagnostics::stopQualityTest()
{
	link_.send(QStringLiteral("diag.call_test_stop"));
}

void Diagnostics::onCallTest(const QJsonObject &ev)
{
	const QJsonValue tag = ev.value("tag");
	if (!tag.isString() || tag.toString() != callTestTag_ || callTestTag_.isEmpty())
		return;
	const bool voice = qualityData_.value("voice").toBool();
	qualityData_ = ev;
	qualityData_.insert("voice", voice);
	emit qualityChanged();
}

bool Diagnostics::endsCallTest(const QJsonObject &ev) const
{
	return !callTestTag_.isEmpty() && ev.value("tag").toString() == callTestTag_ &&
	       ev.value("test") == QJsonValue(QStringLiteral("call_test"));
}

void Diagnostics::endQuality(const QJsonObject &result)
{
	qualityData_ = result;
	qualityData_.insert("phase", "done");
	qualityRunning_ = false;
	emit qualityChanged();
}

QVariantMap Diagnostics::quality() const
{
	QVariantMap map = qualityData_.toVariantMap();
	/* The core gives what it measured (no round trip when nothing told
	 * it); every figure is left out until a packet came back (the core
	 * scores the zeros it starts from). */
	if (map.contains(QStringLiteral("rx_packets")) && map.value(QStringLiteral("rx_packets")).toInt() <= 0)
		for (const char *figure : {"rtt_ms", "jitter_ms", "loss_pct", "mos", "r", "verdict"})
			map.remove(QLatin1String(figure));
	map.insert("verdictText", verdictText(map.value("verdict").toString()));
	if (qualityData_.contains("error")) {
		const int code = qualityData_.value("code").toInt();
		map.insert("errorText", code == 0 ? tr("The test call couldn't be placed.")
						  : CallTexts::endReason(code, {}));
	}
	return map;
}
