// The device folder: the watch, the scans that add, retry and remove
// headsets, and the nodes' reports.
#include "headsets.h"

#include "hidnode.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr size_t reportBufferBytes = 256;

} // namespace

void Headsets::start()
{
	if (watcher_)
		return;
	// The watch is set up before the first scan, so an entry that appears in between starts the
	// timer instead of being missed.
	watcher_ = new QFileSystemWatcher(this);
	if (QFileInfo::exists(folder_.watched()))
		watcher_->addPath(folder_.watched());
	connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
		[this] { scanTimer_->start(); });
	scan(true);
}

// Drops the records whose entries vanished, then retries known ones and adds new ones. The signal
// goes out once at the end, however many changed.
void Headsets::scan(bool force)
{
	const QStringList entries = folder_.entries();
	bool changed = false;
	for (auto it = table_.begin(); it != table_.end();) {
		Device &record = *it->second;
		if (entries.contains(record.id)) {
			++it;
			continue;
		}
		log(QStringLiteral("%1 %2 removed").arg(record.id, record.name));
		close(record);
		it = table_.erase(it);
		changed = true;
	}
	for (const QString &entry : entries) {
		const auto known = table_.find(entry);
		if (known != table_.end()) {
			Device &record = *known->second;
			// A failed record is retried at every scan, a refused one only when forced. A ready
			// one is not reopened, as that would overwrite its open descriptor.
			const bool retry = record.state == QLatin1String("error") ||
					   (force && record.state != QLatin1String("ready"));
			if (retry && open(record))
				changed = true;
			continue;
		}
		std::unique_ptr<Device> made = makeRecord(entry);
		if (!made)
			continue;
		Device &record = *made;
		// Goes into the table before open(), whose sync() reaches only records in the table. The
		// reference stays valid, since the move hands over the pointer and leaves the object in
		// place.
		table_.emplace(entry, std::move(made));
		open(record);
		changed = true;
	}
	if (changed)
		emit devicesChanged();
}

std::unique_ptr<Headsets::Device> Headsets::makeRecord(const QString &entry)
{
	QByteArray bytes;
	if (!folder_.readDescriptor(entry, &bytes))
		return nullptr;
	hid::Descriptor descriptor =
		hid::parse(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
	if (!descriptor.isHeadset())
		return nullptr; /* looked at again at every scan */
	auto record = std::make_unique<Device>();
	record->id = entry;
	record->node = folder_.node(entry);
	record->descriptor = std::move(descriptor);
	const QByteArray uevent = folder_.uevent(entry);
	record->name = DeviceFolder::ueventValue(uevent, QStringLiteral("HID_NAME"));
	if (record->name.isEmpty())
		record->name = entry;
	log(QStringLiteral("%1 %2 [%3]%4")
		    .arg(entry, record->name, DeviceFolder::ueventValue(uevent, QStringLiteral("HID_ID")),
			 usageSummary(record->descriptor)));
	return record;
}

bool Headsets::open(Device &record)
{
	const QString before = record.state;
	const int fd = hidnode::open(record.node);
	if (fd < 0) {
		// Saved at once, before another call can overwrite errno.
		const int error = errno;
		const QString state = error == EACCES || error == EPERM ? QStringLiteral("no_access")
									: QStringLiteral("error");
		if (state == record.state)
			return false; /* the same failure again stays quiet */
		log(QStringLiteral("%1 open: %2").arg(record.node, hidnode::errorText(error)));
		record.state = state;
		return true;
	}
	record.fd = fd;
	record.state = QStringLiteral("ready");
	// A fresh open starts with no known values and no sent lamps, so nothing left from an earlier
	// connection can suppress a press or a lamp write.
	record.lastValues.clear();
	record.ledsSent = false;
	record.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read, this);
	// The handler captures the id and looks the record up again, because a scan may have erased
	// the record.
	const QString id = record.id;
	connect(record.notifier.get(), &QSocketNotifier::activated, this, [this, id] {
		const auto it = table_.find(id);
		if (it != table_.end())
			readReports(*it->second);
	});
	log(QStringLiteral("%1 ready").arg(record.id));
	sync(true);
	return record.state != before;
}

void Headsets::readReports(Device &record)
{
	unsigned char buf[reportBufferBytes];
	// One activation handles report after report until the node answers again or gone.
	while (record.isOpen()) {
		size_t length = 0;
		switch (hidnode::read(record.fd, buf, sizeof buf, &length)) {
		case hidnode::Read::report:
			onReport(record, hid::decodeInput(record.descriptor, buf, length));
			break;
		case hidnode::Read::again:
			return;
		case hidnode::Read::gone:
			log(QStringLiteral("%1 gone").arg(record.id));
			close(record);
			record.state = QStringLiteral("error");
			emit devicesChanged();
			// The "error" state lets the unforced scan 400 ms later reopen the node if its entry
			// is still listed; otherwise that scan removes the record.
			scanTimer_->start();
			return;
		}
	}
}

// Can be repeated, since both members are reset. The notifier is disabled before the descriptor
// closes, so it does not watch a number the system may hand out again.
void Headsets::close(Device &record)
{
	if (record.notifier) {
		/* This may run inside the notifier's own activation; the
		 * object, its parent, frees it at the latest. */
		record.notifier->setEnabled(false);
		record.notifier.release()->deleteLater();
	}
	if (record.fd != -1) {
		::close(record.fd);
		record.fd = -1;
	}
}
