#include "timedrows.h"

#include "timetexts.h"

#include <QDateTime>
#include <QLocale>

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
	const qint64 at = TimeTexts::wholeSeconds(row.value(timeMember_).toDouble());
	return at > 0 ? TimeTexts::when(at, QDateTime::currentDateTime(), QLocale()) : QString();
}
