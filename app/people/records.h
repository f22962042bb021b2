// The people area's records: call memos, spam marks and the places of
// numbers. It keeps their state (memos, marks and places in objects of
// their own), asks the core for it and takes their events (its own table,
// registered with the event hub); CoreBridge shows it to the screens.
// Interface thread only.
#pragma once

#include "memos.h"
#include "places.h"
#include "spammarks.h"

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

	QVariantMap memo() const { return memos_.map(); }
	QString memoPlaying() const { return memos_.playing(); }
	QString memoVoices() const { return memos_.voices(); }
	Memos &memos() { return memos_; }
	const Memos &memos() const { return memos_; }
	int spamRevision() const { return spam_.revision(); }
	int placesRevision() const { return places_.revision(); }
	const SpamMarks &spam() const { return spam_; }
	Places &places() { return places_; }

	void refreshMemo() { memos_.refresh(); }
	/* Reloads both spam lists whole. */
	void refreshSpam();
	/* The core's places changed: all of them (a new index, a new
	 * language: every label is stale) or one table. */
	void placesArrived(bool invalidate) { places_.arrived(invalidate); }

signals:
	void memoChanged();
	void memoPlayingChanged();
	void spamChanged();
	void placesChanged();

private:
	CoreBridge &bridge_;
	Memos memos_{bridge_};
	SpamMarks spam_;
	Places places_{bridge_};
};
