// The people area's records: call memos, spam marks and the places of
// numbers. It keeps their state, asks the core for it and takes their
// events (its own table, registered with the event hub); CoreBridge shows
// it to the screens. Interface thread only.
#pragma once

#include <QObject>
#include <QVariantMap>

class CoreBridge;

class Records : public QObject
{
	Q_OBJECT

public:
	explicit Records(CoreBridge &bridge);

	/* Hands the area's events to the hub. */
	void registerEvents();

	QVariantMap memo() const { return memo_; }
	QString memoPlaying() const { return memoPlaying_; }
	QString memoVoices() const { return memoVoices_; }
	int spamRevision() const { return spamRevision_; }
	int placesRevision() const { return placesRevision_; }

	void refreshMemo();
	void refreshSpam();
	/* Place names arrived: all of them (a new language, a full list) or
	 * one number's; only a full arrival changes the revision. */
	void placesArrived(bool all);

signals:
	void memoChanged();
	void memoPlayingChanged();
	void spamChanged();
	void placesChanged();

private:
	CoreBridge &bridge_;
	QVariantMap memo_;
	QString memoPlaying_;
	QString memoVoices_ = QStringLiteral("both");
	int spamRevision_ = 0;
	int placesRevision_ = 0;
};
