// The package's file from its first byte to its place. The folder it
// goes to can be written by any program of the user, so the file is
// never one that was there before: whatever stands at its name (an
// abandoned download, a link to some other file) is removed, and the
// file is created anew, exclusively, without following links. Every
// byte is hashed as it is written, so the digest is that of the bytes
// received, never of a file read again by its name; the descriptor
// stays open, and what is put in place is that very file, its inode
// checked before and after the rename. Interface thread only.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include <sys/types.h>

class PackageFile
{
public:
	/* Creates the file at path (mode 0600); valid() tells whether that
	 * worked. */
	explicit PackageFile(const QString &path);
	/* Removes the file's name unless it was put in place. */
	~PackageFile();
	PackageFile(const PackageFile &) = delete;
	PackageFile &operator=(const PackageFile &) = delete;

	bool valid() const { return fd_ >= 0; }
	/* Appends the bytes and adds them to the digest; false when fewer
	 * were written. */
	bool write(const char *data, qint64 size);
	qint64 size() const { return size_; }
	/* The SHA-256 of every byte written, as 64 lowercase hex digits. */
	QString sha256() const;

	enum class Placed {
		Yes,
		Failed,   /* the rename (or a mode) was refused */
		Swapped,  /* the name no longer held this file */
	};
	/* Gives the file the permissions mode and renames it to target, in
	 * the same folder, replacing what is there, only while its own name
	 * still holds this file; then checks that target holds it. */
	Placed place(const QString &target, mode_t mode);

private:
	/* The file's name holds this very file (same device and inode),
	 * not a link, not another file renamed over it. */
	bool holdsThisFile(const QByteArray &name) const;

	struct Digest;
	QString folder_;
	QByteArray name_;
	int dir_ = -1;
	int fd_ = -1;
	qint64 size_ = 0;
	bool placed_ = false;
	std::unique_ptr<Digest> digest_;
};
