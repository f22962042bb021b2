// The rows of a call history (this computer's or the service's call log)
// with what the history page shows of each: the title (the line's name
// for a call with another line of this computer, the contact's name now,
// the caller's name, the user's note or the number), the second line
// (number, place, how it went, queue, line), the day and the time, the
// spam mark and the clip of the call. Each is made when a row is first
// shown and kept until what it reads changes: the contacts of its number,
// the memos, the spam marks, the places, the lines, the language or the
// clock (a call's time reads "just now", "3 min ago"; its day "Today").
// Interface thread only.
#pragma once

#include "rowmodel.h"

class Contacts;
class Lines;
class Records;

class HistoryRows : public RowModel
{
	Q_OBJECT

public:
	explicit HistoryRows(const Contacts &contacts);

	/* What the texts read besides the contacts, once it exists; until
	 * then a row has no line, memo, spam mark or place. */
	void attach(const Lines &lines, Records &records);

	/* The roles made again when what they read changes. */
	void memosChanged();
	void spamChanged();
	void placesChanged();
	void linesChanged();
	/* A minute of the wall clock turned (and the day, newDay): the
	 * times, and the days, are made again. */
	void clockTurned(bool newDay);
	/* When the calls that may have ended after since ended (seconds since
	 * the epoch): their times count the minutes from then. The rows come
	 * newest first, and no call lasts a day. */
	QList<qint64> endsAfter(qint64 since) const;

protected:
	QVariant compute(const QJsonObject &row, int role) const override;
	QString numberKeyOf(const QJsonObject &row) const override;

private:
	/* The first-line parts that make a row's title. */
	struct Who {
		bool named = false;
		/* The name of the line, when the number is one of this
		 * computer's own lines. */
		QString lineName;
		QString contactName;
		QString memoNote;
	};
	Who whoOf(const QJsonObject &row) const;
	QString secondLine(const QJsonObject &row) const;
	QString lineText(const QJsonObject &row) const;
	/* Touches the roles of those names. */
	void touch(std::initializer_list<const char *> names);

	const Contacts &contacts_;
	const Lines *lines_ = nullptr;
	Records *records_ = nullptr;
};
