// The framing of the popup processes' line protocol: one compact JSON
// object per line. Bytes after the last line feed wait for the rest of
// their line, up to a bound: names and numbers are short, and a line
// longer than maxLine is passed over as it arrives, never kept whole.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

class LineBuffer
{
public:
	/* The longest line kept, its line feed not counted. */
	static constexpr qsizetype maxLine = 32 * 1024;

	/* Appends what was read; returns each line completed by it, in order,
	 * as an object (a line that is not a JSON object gives an empty one).
	 * A line that grows past maxLine is dropped up to its line feed and
	 * counted (takeSkipped). */
	QList<QJsonObject> take(QByteArrayView bytes)
	{
		QList<QJsonObject> lines;
		while (!bytes.isEmpty()) {
			const qsizetype end = bytes.indexOf('\n');
			const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
			if (!skipping_ && pending_.size() + part.size() > maxLine) {
				skipping_ = true;
				skipped_++;
				pending_.clear();
			}
			if (!skipping_)
				pending_ += part;
			if (end < 0)
				break;
			if (!skipping_)
				lines << QJsonDocument::fromJson(pending_).object();
			pending_.clear();
			skipping_ = false;
			bytes = bytes.sliced(end + 1);
		}
		return lines;
	}

	/* The lines dropped for their length since the last call. */
	int takeSkipped()
	{
		const int n = skipped_;
		skipped_ = 0;
		return n;
	}

	void clear()
	{
		pending_.clear();
		skipping_ = false;
	}

	/* One message as a line: compact JSON and its line feed. */
	static QByteArray line(const QJsonObject &message)
	{
		return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
	}

private:
	QByteArray pending_;
	bool skipping_ = false;
	int skipped_ = 0;
};
