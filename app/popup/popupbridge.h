// What the incoming-call popup process's window sees as "Popup": the call
// on display, as the main process described it in its last "show" line,
// and the window's Answer and Decline, written back as lines.
// The popup process's one thread only.
#pragma once

#include "catalogues.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class AppTheme;
class QIODevice;

class Bridge : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString display MEMBER display_ NOTIFY changed)
	Q_PROPERTY(QString number MEMBER number_ NOTIFY changed)
	Q_PROPERTY(QString place MEMBER place_ NOTIFY changed)
	Q_PROPERTY(QString keysText MEMBER keysText_ NOTIFY changed)
	Q_PROPERTY(QString lineText MEMBER lineText_ NOTIFY changed)
	Q_PROPERTY(QString mode MEMBER mode_ NOTIFY changed)
	Q_PROPERTY(bool shown MEMBER shown_ NOTIFY changed)

public:
	/* theme: not owned; out: where the lines to the main process go
	 * (standard output in the popup process), not owned, open for
	 * writing. The window's engine
	 * is the one this object is exposed to. */
	Bridge(AppTheme *theme, QIODevice *out, QObject *parent = nullptr);

	/* One line from the main process: "show" or "close"; others are
	 * ignored. */
	void handle(const QJsonObject &line);

	/* Writes one line to the main process and flushes it at once: the
	 * main process acts on each line as it arrives. */
	void write(const QJsonObject &line);

	QString call() const { return call_; }
	QString language() const { return language_; }

	Q_INVOKABLE void answer();
	Q_INVOKABLE void decline();

signals:
	void changed();

private:
	void show(const QJsonObject &fields);
	void useLanguage(const QString &lang);
	void reply(const QString &key);

	AppTheme *const theme_;
	QIODevice *const out_;
	Catalogues catalogues_;
	QString language_;
	QString call_;
	QString display_;
	QString number_;
	QString place_;
	QString keysText_;
	QString lineText_;
	QString mode_;
	bool shown_ = false;
};
