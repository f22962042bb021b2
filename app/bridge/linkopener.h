// Opening an address in the system's web browser (a folder's file address
// in its file manager), and knowing when no program took it. Qt's own opening only starts xdg-open and reports that
// as a success, so a machine without a browser (or without xdg-open's
// helpers) left the person waiting for a page that never came. Here
// xdg-open runs as a child whose exit status is read: a failure, or no
// xdg-open and no browser that Qt knows, emits failed() with the address,
// for the screens to offer it to copy. A browser that xdg-open starts and
// waits for keeps running when the program ends: its output goes nowhere.
// Interface thread only.
#pragma once

#include <QObject>
#include <QString>

class LinkOpener : public QObject
{
	Q_OBJECT

public:
	explicit LinkOpener(QObject *parent = nullptr);

	/* Hands url to the browser; failed(url) follows when none takes it
	 * (at once, or when xdg-open ends with an error). unopened() is
	 * emptied at each call, and holds url after its failure. */
	void open(const QString &url);
	/* The last address that no browser took, until the next open(). */
	QString unopened() const { return unopened_; }

signals:
	void failed(const QString &url);
	void unopenedChanged();

private:
	void fail(const QString &url);

	QString unopened_;
};
