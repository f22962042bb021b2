#include "places.h"

#include <QJsonArray>

Places::Places(CoreLink &link) : link_(link)
{
	queued_.setSingleShot(true);
	queued_.setInterval(0);
	connect(&queued_, &QTimer::timeout, this, &Places::lookup);
}

QString Places::placeOf(const QString &number)
{
	if (number.isEmpty())
		return {};
	const auto known = cache_.constFind(number);
	if (known != cache_.constEnd())
		return *known;
	pending_.insert(number);
	if (!queued_.isActive())
		queued_.start();
	return {};
}

void Places::arrived(bool invalidate)
{
	if (invalidate) {
		++generation_;
		for (auto it = cache_.constBegin(); it != cache_.constEnd(); ++it)
			pending_.insert(it.key());
		cache_.clear();
		raise();
	}
	if (!pending_.isEmpty() && !queued_.isActive())
		queued_.start();
}

void Places::lookup()
{
	if (pending_.isEmpty())
		return;
	/* The numbers stay pending until the answer settles them: when the
	 * core isn't running they are sent again with the next question. */
	const QStringList asked(pending_.begin(), pending_.end());
	link_.send("places.lookup", {{"numbers", QJsonArray::fromStringList(asked)}},
		   [this, asked, generation = generation_](const QJsonObject &reply) {
			   settle(asked, generation, reply);
		   });
}

void Places::settle(const QStringList &asked, int generation, const QJsonObject &reply)
{
	if (generation != generation_)
		return;
	/* A refused lookup counts as one without places and without
	 * tables still coming. */
	const QJsonObject data = reply.value("data").toObject();
	const QJsonObject places = data.value("places").toObject();
	const bool stillFetching = data.value("pending").toDouble() > 0;
	bool labels = false;
	for (const QString &number : asked) {
		if (places.contains(number)) {
			cache_.insert(number, places.value(number).toObject().value("label").toString());
			pending_.remove(number);
			labels = true;
		} else if (!stillFetching) {
			cache_.insert(number, QString());
			pending_.remove(number);
		}
	}
	/* Numbers without a place change nothing on the screens. */
	if (labels)
		raise();
}

void Places::raise()
{
	++revision_;
	emit changed();
}
