// The framing of the popup processes' line protocol: one compact JSON
// object per line. Bytes after the last line feed wait for the rest of
// their line.
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

class LineBuffer
{
public:
	/* Appends what was read; returns each line completed by it, in order,
	 * as an object (a line that is not a JSON object gives an empty one). */
	QList<QJsonObject> take(const QByteArray &bytes)
	{
		pending_ += bytes;
		QList<QJsonObject> lines;
		for (qsizetype end = pending_.indexOf('\n'); end >= 0;
		     end = pending_.indexOf('\n')) {
			lines << QJsonDocument::fromJson(pending_.left(end)).object();
			pending_.remove(0, end + 1);
		}
		return lines;
	}
	void clear() { pending_.clear(); }

	/* One message as a line: compact JSON and its line feed. */
	static QByteArray line(const QJsonObject &message)
	{
		return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
	}

private:
	QByteArray pending_;
};
