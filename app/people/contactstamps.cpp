/*
 * Compares a list of records with the one taken before by a hash kept for each id. Every take has
 * its own count, which tells ids already met in this list from those left over from an earlier
 * one.
 */
#include "contactstamps.h"

#include "contactrow.h"

#include <QHashFunctions>
#include <QJsonObject>

namespace {

/* A hash of the record as a row keeps it, cut to what a JSON number holds
 * whole. */
size_t stampOf(const QJsonObject &record)
{
	// A double holds whole numbers exactly up to 2^53, so the stamp comes back from JSON
	// unchanged.
	constexpr size_t whole = (size_t(1) << 53) - 1;
	return qHash(ContactRow::recordBytes(record), QHashSeed::globalSeed()) & whole;
}

} // namespace

void ContactStamps::stamp(QJsonObject &ev)
{
	const QJsonArray records = ev.value(QLatin1String("contacts")).toArray();
	QJsonArray stamps;
	for (const QJsonValue &record : records)
		stamps.append(double(stampOf(record.toObject())));
	ev.insert(stampsKey, stamps);
}

ContactStamps::Difference ContactStamps::take(const QJsonArray &records, const QJsonArray &stamps)
{
	const bool given = stamps.size() == records.size();
	const quint64 take = ++takes_;
	Difference diff;
	diff.whole = stamps_.isEmpty();
	qsizetype stayed = 0;
	for (qsizetype i = 0; i < records.size(); ++i) {
		const QJsonObject record = records.at(i).toObject();
		const QString id = record.value(QLatin1String("id")).toString();
		const size_t hash = given ? size_t(stamps.at(i).toDouble()) : stampOf(record);
		auto it = stamps_.find(id);
		if (it == stamps_.end()) {
			stamps_.insert(id, {hash, take});
			diff.made.append(i);
			continue;
		}
		// This id was already met in this same take, so it is listed twice.
		if (it->seen == take)
			diff.whole = true;
		else if (it->hash == hash)
			++stayed;
		else {
			diff.gone.insert(id);
			diff.made.append(i);
		}
		*it = {hash, take};
	}
	/* Those not found this time went. */
	if (stayed + diff.made.size() == stamps_.size())
		return diff;
	for (auto it = stamps_.begin(); it != stamps_.end();) {
		if (it->seen == take) {
			++it;
			continue;
		}
		diff.gone.insert(it.key());
		it = stamps_.erase(it);
	}
	return diff;
}
