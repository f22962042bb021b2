// A moment as the screens write it against now ("just now", "3 min ago",
// "yesterday, 9 h 15": TimedRows::whenText), kept true while it is on
// screen: made again at each turn of a minute (MinuteTicker) and when the
// language of the screens' Core changes. It stands inside the text that
// shows it:
//   Text { text: started.written; WhenText { id: started; at: row.started } }
// Interface thread only.
#pragma once

#include "minuteticker.h"

class WhenText : public MinuteTicker
{
	Q_OBJECT
	QML_ELEMENT
	/* Seconds since the epoch; 0: none, and no text. */
	Q_PROPERTY(double at READ at WRITE setAt NOTIFY atChanged)
	/* The moment as written; not "text", which would make the item one
	 * more text on screen to whatever reads the items' texts. */
	Q_PROPERTY(QString written READ written NOTIFY writtenChanged)

public:
	explicit WhenText(QQuickItem *parent = nullptr);

	double at() const { return at_; }
	void setAt(double at);
	QString written() const { return written_; }

	void componentComplete() override;

signals:
	void atChanged();
	void writtenChanged();

private:
	void write();

	double at_ = 0;
	QString written_;
};
