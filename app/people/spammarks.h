// The spam marks as the core lists them: the numbers the user marked and
// the numbers the service lists as spam, by spam key, for the screens'
// quick look-ups. Interface thread only.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

class SpamMarks
{
public:
	/* The reply's "data" of "spam.list" replaces both lists; a refused
	 * list (no data) empties them. Raises the revision. */
	void take(const QJsonObject &data);

	/* "mine", "confirmed" or empty; a key shorter than seven digits is
	 * on no list. */
	QString of(const QString &number) const;
	int revision() const { return revision_; }

	/* At least ten digits: a number the service takes a report of. */
	static bool reportable(const QString &number);

private:
	/* Spam key -> the report's reference (empty until known). */
	QHash<QString, QString> mine_;
	/* Spam key -> the service's label. */
	QHash<QString, QString> confirmed_;
	int revision_ = 0;
};
