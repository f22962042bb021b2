// The core's index of call memos as the bridge mirrors it: the clips,
// newest first, and the notes by number, with the look-ups that the
// screens' questions come down to. Numbers are compared by their
// numberKey. Interface thread only.
#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class MemoIndex
{
public:
	/* The reply's "data" of "memo.list" replaces everything: the clips
	 * sorted by "at", larger first, the notes by their exact number (a
	 * later note of a number replacing an earlier one). A refused or
	 * malformed reply (no data) leaves no clip and no note. */
	void take(const QJsonObject &data);

	/* Empty until the first list, then {"clips", "notes"}. */
	QVariantMap map() const;

	/* The first clip with that id; empty when none. */
	QVariantMap clipWithId(const QString &id) const;
	/* The newest clip of that call; empty when none or for no call. */
	QVariantMap clipOfCall(const QString &call) const;
	/* The newest clip of the number; empty when none or when the number
	 * has no key. */
	QVariantMap newestClipOf(const QString &number) const;
	/* The note of the first number, in ascending order of the numbers'
	 * texts, with the same key; empty when none. */
	QString noteOf(const QString &number) const;

	/* The numbers of the clips, newest first, then those of the notes in
	 * ascending order of their texts, each as stored. */
	QStringList numbers() const;

private:
	bool listed_ = false;
	QVariantList clips_;
	QVariantMap notes_;
};
