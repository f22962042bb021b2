// The numbers the user talked with that no contact holds yet and that a
// memo keeps (a note or the recorded start of a call), as the contacts
// page's card and the dialog that offers to save them show them: read
// again when the memos, the history or the contacts change, and notified
// only when the list itself changed. Made by the screens over Core's
// surface; interface thread only.
#pragma once

#include "corefollower.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

class NumbersToSave : public CoreFollower
{
	Q_OBJECT
	QML_ELEMENT
	Q_PROPERTY(QStringList numbers READ numbers NOTIFY numbersChanged)

public:
	explicit NumbersToSave(QObject *parent = nullptr);

	QStringList numbers() const { return numbers_; }

signals:
	void numbersChanged();

protected:
	void connectTo(CoreBridge *core) override;
	void readAll() override;

private:
	QStringList numbers_;
};
