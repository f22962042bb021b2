// The rows of the conversations list (chat and text conversations alike),
// newest first by the time of their last message. Beside the members of a
// row and the time of its last message ("when"), the last message on one
// line ("preview") is made here once per row, when the screen first asks
// for it. Interface thread only.
#pragma once

#include "timedrows.h"

class ConversationRows : public TimedRows
{
	Q_OBJECT

public:
	explicit ConversationRows(QObject *parent = nullptr);

protected:
	QVariant compute(const QJsonObject &row, int role) const override;

private:
	const int previewRole_;
};
