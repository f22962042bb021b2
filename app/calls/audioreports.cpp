/*
 * Follows the calls' ended and removed signals and carries a poor-audio report from a note to a
 * queued text to one joined summary. report() notes a listed call by its id, finish() takes that
 * note and queues its text, and handOver() empties the queue once the model holds no row. An ended
 * row stays listed for a moment, so the text is queued before the removal that can release it.
 */
#include "audioreports.h"

#include "calls.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace {

/* The figures of the text: key, and whether the lowest value is the
 * worst one. */
struct Figure {
	const char *key;
	bool lowIsWorse;
};
// text() picks the values by position, so this order must match the placeholders of its second
// line.
const Figure figures[] = {{"mos", true},
			  {"loss_pct", false},
			  {"rx_jitter_ms", false},
			  {"rtt_ms", false},
			  {"jb_delay_ms", false}};

// Samples without the key are skipped rather than counted as 0, and "-" stands for a figure no
// sample had. MOS 4.1 and 3.2 give "3.2"; loss 0.5 and 2 give "2.0".
QString worst(const QVariantList &samples, const Figure &f)
{
	std::optional<double> found;
	for (const QVariant &s : samples) {
		const QVariantMap sample = s.toMap();
		if (!sample.contains(QLatin1String(f.key)))
			continue;
		const double v = sample.value(QLatin1String(f.key)).toDouble();
		if (!found || (f.lowIsWorse ? v < *found : v > *found))
			found = v;
	}
	return found ? QString::number(*found, 'f', 1) : QStringLiteral("-");
}

} // namespace

AudioReports::AudioReports(const Calls &calls) : calls_(calls)
{
	connect(&calls, &Calls::ended, this, &AudioReports::finish);
	connect(&calls, &Calls::removed, this, &AudioReports::handOver);
}

void AudioReports::report(const QString &call)
{
	const JsonListModel &calls = calls_.model();
	if (calls.indexOf(call) < 0 || noted_.contains(call))
		return;
	noted_.insert(call, QStringLiteral("call with %1 at %2")
				    .arg(calls.get(call).value("peer").toString(),
					 QDateTime::currentDateTime().toString(
						 QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
	emit changed();
}

QString AudioReports::text(const QString &noted, const QVariantList &samples,
			   qint64 seconds)
{
	QStringList worstValues;
	for (const Figure &f : figures)
		worstValues << worst(samples, f);
	const QString last =
		samples.isEmpty()
			? QStringLiteral("{}")
			: QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(
								  samples.last().toMap()))
						    .toJson(QJsonDocument::Compact));
	return QStringLiteral("Poor audio reported by the user: %1, %2s\n").arg(noted, QString::number(seconds)) +
	       QStringLiteral("worst MOS %1, loss %2 %, jitter %3 ms, RTT %4 ms, buffer %5 ms\n")
		       .arg(worstValues.at(0), worstValues.at(1), worstValues.at(2),
			    worstValues.at(3), worstValues.at(4)) +
	       QStringLiteral("last: %1").arg(last);
}

void AudioReports::finish(const QString &call, const QVariantList &samples,
			  qint64 establishedAt)
{
	// A note always holds some text, so an empty one means that this call was not reported.
	const QString noted = noted_.take(call);
	if (noted.isEmpty())
		return;
	const qint64 seconds =
		establishedAt > 0
			? (QDateTime::currentMSecsSinceEpoch() - establishedAt) / 1000
			: 0;
	queue_.append(text(noted, samples, seconds));
	emit changed();
}

void AudioReports::handOver()
{
	if (calls_.model().count() > 0 || queue_.isEmpty())
		return;
	const QString summary = queue_.join(QStringLiteral("\n\n"));
	// Emptied before the signal, so that a slot calling back in cannot hand the same texts over
	// twice.
	queue_.clear();
	emit ready(summary);
}
