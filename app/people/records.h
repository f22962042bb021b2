// The people area's records: call memos, spam marks and the places of
// numbers. It keeps their state (the marks and places in objects of their
// own), asks the core for it and takes their events (its own table,
// registered with the event hub); CoreBridge shows it to the screens.
// Interface thread only.
#pragma once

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

	QVariantMap memo() const { return memo_; }
	QString memoPlaying() const { return memoPlaying_; }
	QString memoVoices() const { return memoVoices_; }
	int spamRevision() const { return spam_.revision(); }
	int placesRevision() const { return places_.revision(); }
	const SpamMarks &spam() const { return spam_; }
	Places &places() { return places_; }

	void refreshMemo();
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
	QVariantMap memo_;
	QString memoPlaying_;
	QString memoVoices_ = QStringLiteral("both");
	SpamMarks spam_;
	Places places_{bridge_};
};
