// The rows of the contacts list (the user's contacts, shared books' and the
// directory's, merged by Contacts) with what the contacts page shows of
// each beside its members: the avatar's letter and the line under the name
// (the number and the kind of contact). Interface thread only.
#pragma once

#include "rowmodel.h"

class ContactRows : public RowModel
{
	Q_OBJECT

public:
	ContactRows();

protected:
	QVariant compute(const QJsonObject &row, int role) const override;
	QString numberKeyOf(const QJsonObject &row) const override;
};
