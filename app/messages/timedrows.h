// A list whose rows each show a time: beside the members, the role "when"
// is that time as the screens write it, in the language in force, made
// once per row when first asked for and made again when the language
// changes or the clock turns a minute. Interface thread only.
#pragma once

#include "rowmodel.h"

class TimedRows : public RowModel
{
	Q_OBJECT

public:
	/* timeMember: the member that holds the time, in seconds since the
	 * epoch; a row without a time (0) shows none. computed: the
	 * subclass's own computed roles, after "when". */
	TimedRows(const QString &keyField, const QList<Member> &members, const QString &timeMember,
		  const QList<Computed> &computed = {}, QObject *parent = nullptr);

	/* A time in seconds since the epoch as the screens write it, in the
	 * language in force (compact: as short as a list's column needs it,
	 * TimeTexts::listWhen); empty for none (0). */
	static QString whenText(double at, bool compact = false);
	/* A minute of the wall clock turned: the times ("3 min ago") are
	 * made again. */
	void clockTurned() { touchRoles({whenRole_}); }

protected:
	QVariant compute(const QJsonObject &row, int role) const override;

private:
	const QString timeMember_;
	const int whenRole_;
};
