// The rows of the notices list, in the core's order: a notice's members as
// typed roles, and beside them its id ("noticeId", a name a delegate can
// take), its title as the core gives it (a text, or texts by language) and
// whether Sulvan wrote in it since the user last read it ("unread").
// Interface thread only.
#pragma once

#include "rowmodel.h"

class NoticeRows : public RowModel
{
	Q_OBJECT

public:
	explicit NoticeRows(QObject *parent = nullptr);

protected:
	QVariant compute(const QJsonObject &row, int role) const override;

private:
	const int idRole_;
	const int titleRole_;
	const int unreadRole_;
};
