// The numbers the user talked with that no contact holds yet and that a
// memo keeps (a note or the recorded start of a call), as the contacts
// page's card and the dialog that offers to save them show them: read
// again when the memos, the history or the contacts change, and notified
// only when the list itself changed. Made by the screens over Core's
// surface; interface thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class CoreBridge;

class NumbersToSave : public QObject, public QQmlParserStatus
{
	Q_OBJECT
	Q_INTERFACES(QQmlParserStatus)
	QML_ELEMENT
	Q_PROPERTY(QStringList numbers READ numbers NOTIFY numbersChanged)

public:
	explicit NumbersToSave(QObject *parent = nullptr);

	/* Takes the bridge that the numbers come from (the engine's Core
	 * when made by a screen). */
	void follow(CoreBridge *core);

	QStringList numbers() const { return numbers_; }

	void classBegin() override {}
	void componentComplete() override;

signals:
	void numbersChanged();

private:
	void read();

	QPointer<CoreBridge> core_;
	QStringList numbers_;
};
