// A reaction to any change of a list model's rows: added, removed, changed
// or the whole list made anew. Interface thread only.
#pragma once

#include <QAbstractItemModel>

/* Runs react on receiver whenever model's rows change; the connections
 * end with either object. */
template <typename React>
void followRows(const QAbstractItemModel *model, QObject *receiver, React react)
{
	QObject::connect(model, &QAbstractItemModel::modelReset, receiver, react);
	QObject::connect(model, &QAbstractItemModel::rowsInserted, receiver, react);
	QObject::connect(model, &QAbstractItemModel::rowsRemoved, receiver, react);
	QObject::connect(model, &QAbstractItemModel::dataChanged, receiver, react);
}
