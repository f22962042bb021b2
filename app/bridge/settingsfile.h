// One of the interface's settings files (the program's sv-ilo.conf, the
// incoming-call popup's own), in the INI format of Qt's settings class
// (inifile.h), in a folder that other programs of the user can change.
// The file is never read or written through what stands at its name: it
// is opened without following a link and without waiting on a FIFO, read
// through the descriptor that was judged a regular file of at most a state
// file's size (SVILO_STATE_FILE_MAX), and written whole, by a temporary
// file renamed over it (filereplace.h), at each change. Anything else at
// its name (a link, a FIFO, a folder, a file too large or unreadable) is
// kept aside as "<file>.unreadable-<UTC time>" and never read, whether at
// the first read or at a write; the settings then go on from their last
// good copy, and the next write puts them whole in its place.
//
// Every SettingsFile of one path in a process shares one copy of the
// settings, read once, so that what one writes the others read. A change
// that another process wrote to the file since it was last read or
// written here is read again at the next write, and this process's
// changes go on top of it. There is no lock between processes: each file
// has one writer (the program runs once per user, and its popup has a
// file of its own); two writers at the same instant would lose one's
// change, never the file. Interface thread only.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class SettingsStore;

class SettingsFile
{
public:
	explicit SettingsFile(const QString &path);
	~SettingsFile();
	SettingsFile(const SettingsFile &) = delete;
	SettingsFile &operator=(const SettingsFile &) = delete;

	QString fileName() const;

	/* A key's value, "section/key" (slashes doubled, leading or trailing
	 * count for nothing); fallback when the file has none. */
	QVariant value(const QString &key, const QVariant &fallback = {}) const;
	bool contains(const QString &key) const;

	/* Changes the key, or removes it with the keys under it (an empty
	 * key: every key), and writes the file: 0, or the error, told (see
	 * tellTo). A change that is not written is kept for this run and
	 * written with the next; EFBIG: the file would grow past what it may
	 * hold, and the change is dropped. */
	int setValue(const QString &key, const QVariant &value);
	int remove(const QString &key);

	/* What its first read found at its name and kept aside: the error of
	 * boundedfile::openJudged (0 when nothing was kept aside) and the
	 * name it was kept under. */
	struct Aside {
		int err = 0;
		QString kept;
	};
	Aside keptAside() const;
	/* What a log line says of a thing kept aside. */
	static QString asideText(const QString &path, const Aside &aside);

	/* Where the file's news go after its first read (a thing at its name
	 * kept aside, a write that failed), for as long as owner lives; else
	 * to Qt's warning output. One place per file: the last set counts. */
	using Tell = std::function<void(const QString &text)>;
	void tellTo(QObject *owner, Tell tell);

private:
	std::shared_ptr<SettingsStore> store_;
};
