// The rows of the conversations list (chat and text conversations alike),
// newest first by the time of their last message. Beside the members of a
// row and the time of its last message ("when"), the last message on one
// line ("preview") is made here once per row, when the screen first asks
// for it. Interface thread only.
#pragma once

#include "timedrows.h"

#include <vector>

class ConversationRows : public TimedRows
{
	Q_OBJECT

public:
	explicit ConversationRows(QObject *parent = nullptr);

	/* The rows, which are those of all at the places listed (rising),
	 * become those at the places wanted (rising): the rows of both stay
	 * as they are, the others go out and come in where they belong, a
	 * run at a time, with no row compared. */
	void showPlaces(const QList<QJsonObject> &all, const std::vector<int> &listed,
			const std::vector<int> &wanted);

protected:
	QVariant compute(const QJsonObject &row, int role) const override;

private:
	const int previewRole_;
};
