/*
 * Keeps one folder descriptor and one file descriptor for the whole life of a package file, so
 * that creating, checking and renaming all act on the same folder even if its path comes to mean
 * another. The constructor clears the name and creates the file, write() feeds the digest and the
 * file together, and place() renames the result. placed_ carries the outcome to the destructor,
 * which removes the name when it is false.
 */
#include "packagefile.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Owns the OpenSSL context. It can't be copied, since two owners would free the same context
// twice.
struct PackageFile::Digest {
	EVP_MD_CTX *context = EVP_MD_CTX_new();
	bool ok = context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;

	Digest() = default;
	Digest(const Digest &) = delete;
	Digest &operator=(const Digest &) = delete;
	~Digest() { EVP_MD_CTX_free(context); }
};

PackageFile::PackageFile(const QString &path) : digest_(std::make_unique<Digest>())
{
	const QFileInfo where(path);
	folder_ = where.path();
	name_ = QFile::encodeName(where.fileName());
	dir_ = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	// Each early return leaves fd_ at -1, which write() and place() test before they do anything.
	if (dir_ < 0 || !digest_->ok)
		return;
	/* Removing a link removes the link, never the file it names. */
	if (::unlinkat(dir_, name_.constData(), 0) != 0 && errno != ENOENT)
		return;
	fd_ = ::openat(dir_, name_.constData(),
		       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

PackageFile::~PackageFile()
{
	if (fd_ >= 0) {
		if (!placed_)
			::unlinkat(dir_, name_.constData(), 0);
		::close(fd_);
	}
	if (dir_ >= 0)
		::close(dir_);
}

bool PackageFile::write(const char *data, qint64 size)
{
	// The digest takes the whole block before the file does, so after a false return it may cover
	// more bytes than size_ counts.
	if (fd_ < 0 || EVP_DigestUpdate(digest_->context, data, size_t(size)) != 1)
		return false;
	while (size > 0) {
		const ssize_t n = ::write(fd_, data, size_t(size));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		// The system may take only part of a block: of 1000 bytes with 600 taken, the loop goes on
		// with 400 from data + 600.
		data += n;
		size -= n;
		size_ += n;
	}
	return true;
}

QString PackageFile::sha256() const
{
	/* The running digest goes on; its copy is finished. */
	EVP_MD_CTX *copy = EVP_MD_CTX_new();
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int length = 0;
	const bool ok = copy && EVP_MD_CTX_copy_ex(copy, digest_->context) == 1 &&
			EVP_DigestFinal_ex(copy, digest, &length) == 1;
	EVP_MD_CTX_free(copy);
	if (!ok)
		return {};
	return QString::fromLatin1(
		QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

bool PackageFile::holdsThisFile(const QByteArray &name) const
{
	struct stat mine {};
	struct stat there {};
	// fstat asks the open descriptor and fstatat the name. Without AT_SYMLINK_NOFOLLOW a link
	// pointing to this file would pass as the file.
	return ::fstat(fd_, &mine) == 0 &&
	       ::fstatat(dir_, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
	       mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

PackageFile::Placed PackageFile::place(const QString &target, mode_t mode)
{
	const QFileInfo where(target);
	// The folders are compared as text, so another spelling of the same folder fails. The mode is
	// set before the rename, so the target doesn't appear with the creation mode first.
	if (fd_ < 0 || where.path() != folder_ || ::fchmod(fd_, mode) != 0)
		return Placed::Failed;
	if (!holdsThisFile(name_))
		return Placed::Swapped;
	const QByteArray to = QFile::encodeName(where.fileName());
	if (::renameat(dir_, name_.constData(), dir_, to.constData()) != 0)
		return Placed::Failed;
	/* Only a file renamed over this one's name between the check and
	 * the rename lands here: it is in place, but it is not this one. */
	placed_ = holdsThisFile(to);
	return placed_ ? Placed::Yes : Placed::Swapped;
}
