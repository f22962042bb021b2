// What a screen shows of one number beside a call or a person: its name (its
// line's for a number of this computer, else the contacts'), its place, its
// spam mark and its memo (the note, the clip of the number or of one call,
// whether nobody knows the number). Each fact notifies only when its own
// value changes, so that a binding on it follows the contacts, the lines,
// places, spam marks and memos without reading them itself. Made by the
// screens (NumberFacts { number: ... }) over Core's surface; interface
// thread only.
#pragma once

#include "corefollower.h"

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class NumberFacts : public CoreFollower
{
	Q_OBJECT
	QML_ELEMENT
	/* The number; empty: every fact is empty. */
	Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
	/* The name the call or the row gave, shown when no contact names
	 * the number. */
	Q_PROPERTY(QString given READ given WRITE setGiven NOTIFY givenChanged)
	/* The history id of one call, whose clip callClip is. */
	Q_PROPERTY(QString callId READ callId WRITE setCallId NOTIFY callIdChanged)
	Q_PROPERTY(QString name READ name NOTIFY nameChanged)
	Q_PROPERTY(QString place READ place NOTIFY placeChanged)
	Q_PROPERTY(QString spam READ spam NOTIFY spamChanged)
	Q_PROPERTY(QString note READ note NOTIFY noteChanged)
	Q_PROPERTY(bool unknown READ unknown NOTIFY unknownChanged)
	Q_PROPERTY(QVariantMap clip READ clip NOTIFY clipChanged)
	Q_PROPERTY(QVariantMap callClip READ callClip NOTIFY callClipChanged)

public:
	explicit NumberFacts(QObject *parent = nullptr);

	QString number() const { return number_; }
	void setNumber(const QString &number);
	QString given() const { return given_; }
	void setGiven(const QString &given);
	QString callId() const { return callId_; }
	void setCallId(const QString &callId);

	QString name() const { return name_; }
	QString place() const { return place_; }
	QString spam() const { return spam_; }
	QString note() const { return note_; }
	bool unknown() const { return unknown_; }
	QVariantMap clip() const { return clip_; }
	QVariantMap callClip() const { return callClip_; }

signals:
	void numberChanged();
	void givenChanged();
	void callIdChanged();
	void nameChanged();
	void placeChanged();
	void spamChanged();
	void noteChanged();
	void unknownChanged();
	void clipChanged();
	void callClipChanged();

protected:
	void connectTo(CoreBridge *core) override;
	void readAll() override;

private:
	void readNames();
	void readPlace();
	void readSpam();
	void readMemo();

	QString number_;
	QString given_;
	QString callId_;
	QString name_;
	QString place_;
	QString spam_;
	QString note_;
	bool unknown_ = false;
	QVariantMap clip_;
	QVariantMap callClip_;
};
