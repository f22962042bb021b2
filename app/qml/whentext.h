// A moment as the screens write it against now ("just now", "3 min ago",
// "yesterday, 9 h 15": TimedRows::whenText), or a call as every screen
// writes one (counted from its end: TimeTexts::callWhen), kept true while
// it is on screen: made again at each turn of a minute and of its count
// of minutes (MinuteTicker) and when the language of the screens' Core
// changes. It stands inside the text that shows it:
//   Text { text: call.written; WhenText { id: call; at: row.started; ended: ... } }
// Interface thread only.
#pragma once

#include "minuteticker.h"

class WhenText : public MinuteTicker
{
	Q_OBJECT
	QML_ELEMENT
	/* Seconds since the epoch; 0: none, and no text. */
	Q_PROPERTY(double at READ at WRITE setAt NOTIFY atChanged)
	/* When the call that started at ended, in seconds since the epoch;
	 * 0: the moment is no call's. */
	Q_PROPERTY(double ended READ ended WRITE setEnded NOTIFY endedChanged)
	/* The moment as written; not "text", which would make the item one
	 * more text on screen to whatever reads the items' texts. */
	Q_PROPERTY(QString written READ written NOTIFY writtenChanged)

public:
	explicit WhenText(QQuickItem *parent = nullptr);

	double at() const { return at_; }
	void setAt(double at);
	double ended() const { return ended_; }
	void setEnded(double ended);
	QString written() const { return written_; }

	void componentComplete() override;

signals:
	void atChanged();
	void endedChanged();
	void writtenChanged();

private:
	void write();

	/* The moment the text counts minutes from. */
	qint64 counted() const;

	double at_ = 0;
	double ended_ = 0;
	QString written_;
};
