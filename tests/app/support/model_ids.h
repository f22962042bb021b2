// The ids of a list model's rows in their order, as tests compare them.
#pragma once

#include "jsonlistmodel.h"

#include <QJsonObject>
#include <QStringList>

inline QStringList idsOf(const JsonListModel &model)
{
	QStringList ids;
	for (const QJsonObject &row : model.rows())
		ids << row.value(QStringLiteral("id")).toString();
	return ids;
}
