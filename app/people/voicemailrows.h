// The messages of the mailbox shown, as the voicemail page lists them: the
// line, the length and the id of each message as typed roles, and what the
// page shows of the rest: who called (a name and a number, from whatever
// form the service gave), whether it was heard or kept, and when it came
// (the text the service gave, empty when it gave none). Interface thread
// only.
#pragma once

#include "rowmodel.h"

class VoicemailRows : public RowModel
{
	Q_OBJECT

public:
	VoicemailRows();

protected:
	QVariant compute(const QJsonObject &row, int role) const override;
};
