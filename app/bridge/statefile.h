// A state file of the interface's own in its data folder, kept as the core
// keeps its files: each write goes whole to "<file>.tmp", is synced, the
// file before it stays as "<file>.bak" and the new one is renamed into
// place. A file larger than a state file may be (SVILO_STATE_FILE_MAX) is
// judged by its size, never read, and never written. A file that can't be
// read is never written over: it is kept aside
// ("<file>.unreadable-<UTC time>") when its previous copy can take its
// place, else left where it is, and nothing is written until the user acts
// (release). A write that fails is kept and tried again with a back-off
// (1 s, doubling to 30 s), at the next change and at the end. What happens
// is told in the core's own events ("store.error", "store.saved",
// "store.unreadable"), which the store notices show beside the core's.
// Interface thread only.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class StateFile : public QObject
{
	Q_OBJECT

public:
	/* Whether a file's content is one this file may hold. */
	using Fits = std::function<bool(const QByteArray &content)>;

	explicit StateFile(const QString &path);
	/* Writes what waits. */
	~StateFile() override;

	QString name() const;
	QString path() const { return path_; }

	/* The content of the file when it fits, else of its previous copy
	 * (which takes its place); empty when there is neither. */
	QByteArray load(const Fits &fits);
	/* Writes content; false when it waits to be written (it failed, or
	 * the file could not be read and stays). */
	bool save(const QByteArray &content);
	/* An unreadable file is kept aside and what waits is written in its
	 * place; false when it can't be moved. */
	bool release();
	/* Writes what waits, once (the end). */
	void flush();

signals:
	/* What happened, as the core's store tells it. */
	void told(const QJsonObject &ev);

private:
	int write(const QByteArray &content);
	void failed(int err, const QByteArray &content);
	void succeeded();
	void unreadable(int err, const QString &aside, bool previous, bool refused);
	QJsonObject event(const char *name) const;
	QJsonObject errorEvent(const char *name, int err) const;
	void retry();

	const QString path_;
	QTimer retry_;
	int rounds_ = 0;
	QByteArray pending_;
	bool dirty_ = false;
	int writeErr_ = 0;   /* told; 0 when none */
	int readErr_ = 0;    /* the file stays unread: writes refused */
};
