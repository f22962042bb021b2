// An interface settings file, read through the descriptor that was judged
// and written whole by rename.
#include "settingsfile.h"

#include "boundedfile.h"
#include "filereplace.h"
#include "inifile.h"
#include "svilo_store_words.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace {

/* What tells a file's content apart from the one read or written here
 * before: a file renamed in has another inode, one written in place
 * another size or time. */
struct Stamp {
	bool known = false;
	dev_t dev = 0;
	ino_t ino = 0;
	off_t size = 0;
	struct timespec mtime {};

	static Stamp of(const struct stat &st) { return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim}; }
	bool same(const Stamp &o) const
	{
		return known && o.known && dev == o.dev && ino == o.ino && size == o.size &&
		       mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
	}
};

/* "a//b/" as "a/b", as Qt's settings class takes keys. */
QString normalized(const QString &key)
{
	return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

bool isUnder(const QString &key, const QString &top)
{
	return top.isEmpty() || key == top ||
	       (key.startsWith(top) && key.at(top.size()) == QLatin1Char('/'));
}

} // namespace

class SettingsStore
{
public:
	explicit SettingsStore(const QString &path) : path_(path) { aside_ = load(); }

	/* The one store of path in this process, read again when the file
	 * changed since. */
	static std::shared_ptr<SettingsStore> of(const QString &path)
	{
		static QHash<QString, std::weak_ptr<SettingsStore>> stores;
		const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
		std::shared_ptr<SettingsStore> store = stores.value(key).lock();
		if (store) {
			store->refresh();
		} else {
			stores.removeIf([](const auto &it) { return it.value().expired(); });
			store = std::make_shared<SettingsStore>(path);
			stores.insert(key, store);
		}
		return store;
	}

	QVariant value(const QString &key, const QVariant &fallback) const
	{
		if (const auto it = added_.constFind(key); it != added_.constEnd())
			return *it;
		if (removed_.contains(key))
			return fallback;
		const auto it = original_.constFind(key);
		return it == original_.constEnd() ? fallback : *it;
	}

	bool contains(const QString &key) const
	{
		return added_.contains(key) || (original_.contains(key) && !removed_.contains(key));
	}

	int set(const QString &key, const QVariant &value)
	{
		const auto added = added_;
		const auto removed = removed_;
		removed_.remove(key);
		added_.insert(key, value);
		const int err = write(key);
		if (err == EFBIG) {
			added_ = added;
			removed_ = removed;
		}
		return err;
	}

	int remove(const QString &key)
	{
		bool found = false;
		for (auto it = added_.begin(); it != added_.end();) {
			if (isUnder(it.key(), key)) {
				it = added_.erase(it);
				found = true;
			} else {
				++it;
			}
		}
		for (auto it = original_.cbegin(); it != original_.cend(); ++it) {
			if (isUnder(it.key(), key) && !removed_.contains(it.key())) {
				removed_.insert(it.key());
				found = true;
			}
		}
		return found ? write(key) : 0;
	}

	/* Reads the file again when it changed since it was last read or
	 * written here; anything but a file that fits is kept aside, and
	 * said. */
	void refresh()
	{
		if (const SettingsFile::Aside aside = load(); aside.err)
			tell(SettingsFile::asideText(path_, aside));
	}

	void tell(const QString &text)
	{
		if (owner_)
			tell_(text);
		else
			qWarning().noquote() << "sv-ilo:" << text;
	}

	const QString path_;
	SettingsFile::Aside aside_;
	QPointer<QObject> owner_;
	SettingsFile::Tell tell_;

private:
	/* Reads the file when it is not the one read or written here last;
	 * anything but a file that fits is kept aside: its error, and the
	 * name it was kept under. */
	SettingsFile::Aside load()
	{
		int fd = -1;
		qint64 size = 0;
		SettingsFile::Aside aside;
		int err = boundedfile::openJudged(path_, SVILO_STATE_FILE_MAX, boundedfile::Links::Refuse,
						  fd, size);
		struct stat st;
		if (!err && fstat(fd, &st) != 0)
			err = errno;
		if (!err && !Stamp::of(st).same(stamp_)) {
			QByteArray content;
			err = boundedfile::readOpen(fd, size, SVILO_STATE_FILE_MAX, content);
			if (!err) {
				original_ = inifile::read(content);
				stamp_ = Stamp::of(st);
			}
		}
		if (fd >= 0)
			::close(fd);
		/* Nothing there: the settings go on from their last copy. */
		if (!err || err == ENOENT)
			return aside;
		aside.err = err;
		if (boundedfile::keepAside(path_, aside.kept) != 0)
			aside = {};
		return aside;
	}

	/* Writes the settings whole, over what another process may have
	 * written since: 0 or the error. */
	int write(const QString &key)
	{
		refresh();
		QVariantMap merged = original_;
		for (const QString &gone : std::as_const(removed_))
			merged.remove(gone);
		for (auto it = added_.cbegin(); it != added_.cend(); ++it)
			merged.insert(it.key(), it.value());
		const QByteArray content = inifile::write(merged);
		/* Never a file that the next start would refuse to read. */
		if (content.size() > SVILO_STATE_FILE_MAX) {
			tell(QStringLiteral("settings file %1 would grow past %2 bytes: %3 not changed")
				     .arg(path_)
				     .arg(SVILO_STATE_FILE_MAX)
				     .arg(key));
			return EFBIG;
		}
		struct stat st;
		int err = filereplace::replace(path_, content, st);
		if (err == ENOENT && QDir().mkpath(QFileInfo(path_).absolutePath()))
			err = filereplace::replace(path_, content, st);
		if (err) {
			tell(QStringLiteral("settings file %1 not written (%2); %3 kept for this run")
				     .arg(path_, QString::fromLocal8Bit(strerror(err)), key));
			return err;
		}
		original_ = merged;
		added_.clear();
		removed_.clear();
		stamp_ = Stamp::of(st);
		return 0;
	}

	/* What the file held when it was last read or written here. */
	QVariantMap original_;
	Stamp stamp_;
	/* The changes since, not yet written. */
	QVariantMap added_;
	QSet<QString> removed_;
};

SettingsFile::SettingsFile(const QString &path) : store_(SettingsStore::of(path))
{
}

SettingsFile::~SettingsFile() = default;

QString SettingsFile::fileName() const
{
	return store_->path_;
}

QVariant SettingsFile::value(const QString &key, const QVariant &fallback) const
{
	return store_->value(normalized(key), fallback);
}

bool SettingsFile::contains(const QString &key) const
{
	return store_->contains(normalized(key));
}

int SettingsFile::setValue(const QString &key, const QVariant &value)
{
	return store_->set(normalized(key), value);
}

int SettingsFile::remove(const QString &key)
{
	return store_->remove(normalized(key));
}

SettingsFile::Aside SettingsFile::keptAside() const
{
	return store_->aside_;
}

QString SettingsFile::asideText(const QString &path, const Aside &aside)
{
	switch (aside.err) {
	case EFBIG:
		return QStringLiteral("%1 is larger than a state file may be: kept as %2, not read")
			.arg(path, aside.kept);
	case ELOOP:
		return QStringLiteral("%1 is a link: kept as %2, not followed").arg(path, aside.kept);
	default:
		return QStringLiteral("%1 is not a file that can be read (%3): kept as %2, not read")
			.arg(path, aside.kept, QString::fromLocal8Bit(strerror(aside.err)));
	}
}

void SettingsFile::tellTo(QObject *owner, Tell tell)
{
	store_->owner_ = owner;
	store_->tell_ = std::move(tell);
}
