// The headsets object: its records, what the screens see of them, the
// button setting and the log.
#include "headsets.h"

#include "corelink.h"
#include "followrows.h"
#include "headsetlink.h"

#include <QSocketNotifier>

namespace {

constexpr int scanDelayMs = 400;
constexpr int forcedScanDelayMs = 1500;
constexpr int ledDelayMs = 800;
const QString buttonsKey = QStringLiteral("headset/buttons");

} // namespace

Headsets::Headsets(HeadsetLink &calls, CoreLink &link, QObject *parent)
	: Headsets(calls, link, DeviceFolder::fromEnvironment(), HeadsetClock::system(), parent)
{
}

Headsets::Headsets(HeadsetLink &calls, CoreLink &link, DeviceFolder folder, HeadsetClock &clock,
		   QObject *parent)
	: QObject(parent), link_(calls), core_(link),
	  buttonsEnabled_(link.pref(buttonsKey, true).toBool()), folder_(std::move(folder))
{
	// A folder change restarts this timer, so a burst of changes gives one scan 400 ms after the
	// last. The forced scan 1500 ms later retries nodes that were refused, which an unforced scan
	// leaves alone.
	scanTimer_ = clock.timer(scanDelayMs, [this] {
		scan(false);
		forcedScanTimer_->start();
	});
	forcedScanTimer_ = clock.timer(forcedScanDelayMs, [this] { scan(true); });
	// Forced, because the wanted lamps may equal lastLeds after a press, and an unforced sync
	// would then write nothing.
	ledTimer_ = clock.timer(ledDelayMs, [this] { sync(true); });
	connect(&access_, &ButtonAccess::finished, this, [this](bool ok, const QString &detail) {
		installing_ = false;
		log(ok ? QStringLiteral("buttons access installed")
		       : QStringLiteral("buttons access not installed: %1").arg(detail));
		// Retries the refused headsets. The signal below is sent even if the scan finds no change,
		// because state() also depends on installing_.
		rescan();
		emit devicesChanged();
	});
	followRows(link_.callsModel(), this, [this] { sync(false); });
}

Headsets::~Headsets()
{
	// An empty request turns off the lamps a device has; it must go out before close() gives up
	// the descriptor.
	for (auto &[id, record] : table_) {
		writeLeds(*record, {}, false);
		close(*record);
	}
}

QVariantList Headsets::devices() const
{
	QVariantList list;
	for (const auto &[id, record] : table_) /* ordered by id */
		list.append(QVariantMap{{QStringLiteral("id"), record->id},
					{QStringLiteral("name"), record->name},
					{QStringLiteral("state"), record->state}});
	return list;
}

QString Headsets::state() const
{
	// The order is installing, ready, needs_access, none: with one headset refused and another
	// ready the answer is "ready", and enableButtons() then does nothing.
	if (installing_)
		return QStringLiteral("installing");
	bool refused = false;
	for (const auto &[id, record] : table_) {
		if (record->state == QLatin1String("ready"))
			return QStringLiteral("ready");
		refused = refused || record->state == QLatin1String("no_access");
	}
	return refused ? QStringLiteral("needs_access") : QStringLiteral("none");
}

QString Headsets::name() const
{
	// The first ready or refused record in id order wins. If all have failed, the last one's name
	// is used; with no records the name is empty.
	QString last;
	for (const auto &[id, record] : table_) {
		if (record->state == QLatin1String("ready") ||
		    record->state == QLatin1String("no_access"))
			return record->name;
		last = record->name;
	}
	return last;
}

void Headsets::setEnabled(bool on)
{
	if (on == buttonsEnabled_)
		return;
	// Must be set before the lamps are refreshed, since sync() returns early while the buttons are
	// off. For the same reason, switching off calls writeLeds() directly.
	buttonsEnabled_ = on;
	core_.setPref(buttonsKey, on);
	log(QStringLiteral("call buttons %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
	if (on)
		sync(true);
	else
		for (auto &[id, record] : table_)
			writeLeds(*record, {}, false);
	emit enabledChanged();
}

void Headsets::enableButtons()
{
	if (installing_ || state() != QLatin1String("needs_access"))
		return;
	if (!access_.start()) {
		log(QStringLiteral("buttons access not installed: the rules could not be prepared"));
		return;
	}
	installing_ = true;
	log(QStringLiteral("buttons access: asking the system"));
	emit devicesChanged();
}

void Headsets::log(const QString &text)
{
	core_.log(QStringLiteral("headset"), text);
}

QString Headsets::usageSummary(const hid::Descriptor &d)
{
	QString summary;
	for (const auto *fields : {&d.inputs, &d.outputs})
		for (const hid::Field &f : *fields)
			for (hid::Usage u : f.usages) {
				const uint16_t page = hid::pageOf(u);
				if (page != hid::page::telephony && page != hid::page::led)
					continue;
				// Each usage brings its own leading space, so makeRecord() can append the summary
				// straight after the closing bracket.
				summary += QLatin1Char(' ') + QString::fromStdString(hid::usageName(u));
				if (f.isRelative)
					summary += QStringLiteral("(rel)");
			}
	return summary;
}
