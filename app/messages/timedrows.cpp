/*
 * Writes a row's time member as text in the default locale, measured against the wall clock at the
 * moment of the call.
 */
#include "timedrows.h"

#include "timetexts.h"
#include "wallclock.h"

#include <QDateTime>
#include <QLocale>

// The base takes in "when" first, so that role() can find its number for whenRole_ here.
TimedRows::TimedRows(const QString &keyField, const QList<Member> &members,
		     const QString &timeMember, const QList<Computed> &computed, QObject *parent)
	: RowModel(keyField, members, QList<Computed>{{"when", true}} + computed, parent),
	  timeMember_(timeMember), whenRole_(role("when"))
{
}

QVariant TimedRows::compute(const QJsonObject &row, int role) const
{
	if (role != whenRole_)
		return {};
	return whenText(row.value(timeMember_).toDouble());
}

QString TimedRows::whenText(double at, bool compact)
{
	const qint64 seconds = TimeTexts::wholeSeconds(at);
	if (seconds <= 0)
		return {};
	const QDateTime now = wallclock::now();
	return compact ? TimeTexts::listWhen(seconds, now, QLocale()) : TimeTexts::when(seconds, now, QLocale());
}
