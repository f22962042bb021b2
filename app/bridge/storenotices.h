// What the screens say of the files that hold the user's data: the core's
// state files and the interface's own (StateFile), one fault per file, as
// their stores tell them ("store.error", "store.saved", "store.unreadable",
// "store.folder"). The banner shows the gravest: a data folder that can't
// be written, a file that can't be read and waits for the user, changes
// not saved yet, a file whose previous copy took its place. When the last
// fault of the first three kinds is over, a toast says so. Interface
// thread only.
#pragma once

#include "corelink.h"
#include "languagechanges.h"

#include <QList>
#include <QObject>
#include <QString>

#include <initializer_list>

class StateFile;

class StoreNotices : public QObject
{
	Q_OBJECT
	/* A fault is shown; its text, and whether changes are at stake
	 * (else a file was replaced by its previous copy). */
	Q_PROPERTY(bool shown READ shown NOTIFY changed)
	Q_PROPERTY(QString text READ text NOTIFY changed)
	Q_PROPERTY(bool serious READ serious NOTIFY changed)
	/* The file shown waits for the user: release() keeps it aside. */
	Q_PROPERTY(bool releasable READ releasable NOTIFY changed)
	/* Only replaced files are shown: dismiss() hides them. */
	Q_PROPERTY(bool dismissable READ dismissable NOTIFY changed)

public:
	/* files: the interface's own state files, shown beside the core's. */
	StoreNotices(CoreLink &link, std::initializer_list<StateFile *> files);

	bool shown() const { return !faults_.isEmpty(); }
	QString text() const;
	bool serious() const;
	bool releasable() const;
	bool dismissable() const { return shown() && !serious(); }

	/* The file shown is kept aside and the program's state written in
	 * its place. */
	Q_INVOKABLE void release();
	Q_INVOKABLE void dismiss();

signals:
	void changed();

private:
	/* In order of gravity. */
	enum class Kind { Folder, Refused, NotSaved, Replaced };
	struct Fault {
		Kind kind;
		QString file, path, error, message, kept;
	};

	void take(const QJsonObject &ev);
	void takeLocal(const QJsonObject &ev);
	void put(Kind kind, const QJsonObject &ev);
	/* The path's faults are over (not the news of a replaced file). */
	void drop(const QString &path);
	const Fault *top() const;
	int seriousCount() const;
	QString reason(const Fault &fault) const;

	CoreLink &link_;
	QList<StateFile *> files_;
	QList<Fault> faults_;
	LanguageChanges languageChanges_;
};
