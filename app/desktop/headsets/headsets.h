// Telephony headsets: finds them among the HID devices, reads their hook,
// flash and mute buttons into call actions, and keeps their lamps
// (off-hook, ring, ringer, mute, hold) in step with the calls. The
// screens see it as the context object "Headsets".
//
// Devices come from a folder of hidraw-style entries (devicefolder.h):
// the one named by SVILO_HIDRAW_DIR, else the system's own hidraw
// devices. Everything runs on the interface thread.
#pragma once

#include "buttonaccess.h"
#include "devicefolder.h"
#include "headsetclock.h"
#include "hid.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <memory>

class CoreLink;
class HeadsetLink;
class QFileSystemWatcher;
class QSocketNotifier;

class Headsets : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QVariantList devices READ devices NOTIFY devicesChanged)
	Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
	Q_PROPERTY(QString state READ state NOTIFY devicesChanged)
	Q_PROPERTY(QString name READ name NOTIFY devicesChanged)

public:
	/* One headset. */
	struct Device {
		QString id;    /* the entry's name */
		QString node;  /* the device node's path */
		QString name;  /* the product name, else the id */
		/* "ready" (open, reports flowing), "no_access" (the system
		 * refused access), "error" (any other failure, or gone) */
		QString state;
		hid::Descriptor descriptor;
		int fd = -1;
		std::unique_ptr<QSocketNotifier> notifier;
		hid::Values lastValues;  /* the last value of every input usage */
		hid::Indicators lastLeds; /* the lamps last sent ... */
		bool ledsSent = false;    /* ... valid since the last open */

		bool isOpen() const { return fd != -1; }
	};

	/* The calls as the buttons and lamps see them, taken afresh for every
	 * decision. */
	struct CallView {
		QString incoming;        /* the first ringing call */
		QStringList live;        /* neither ringing nor ended */
		QStringList established; /* live, established, not on hold */
		QStringList held;        /* live and on hold */
		bool anyLive = false;
		bool muted = false;      /* every established call muted */
		bool allHeld = false;    /* every live call held */
	};

	/* Reads the button setting (the preference "headset/buttons") and
	 * the device folder of the environment; touches no device. calls and
	 * link (the log, the preferences) must outlive the object. */
	Headsets(HeadsetLink &calls, CoreLink &link, QObject *parent = nullptr);
	Headsets(HeadsetLink &calls, CoreLink &link, DeviceFolder folder, HeadsetClock &clock,
		 QObject *parent = nullptr);
	/* Switches the lamps off and closes every device. */
	~Headsets() override;

	/* Starts watching the folder and opens the headsets in it. Once. */
	void start();

	QVariantList devices() const;
	bool enabled() const { return buttonsEnabled_; }
	void setEnabled(bool on);
	QString state() const;
	QString name() const;

	/* A scan of the folder that also retries the headsets the system
	 * refused. */
	Q_INVOKABLE void rescan() { scan(true); }
	/* Installs the udev rules that hand the headsets to the desktop's
	 * user, through the system's password prompt, while a headset needs
	 * access; "installing" meanwhile, then a rescan. */
	Q_INVOKABLE void enableButtons();

	/* The buttons and lamps (headsets_calls.cpp). */
	void onReport(Device &record, const hid::Values &values);
	CallView view() const;
	/* Refreshes every headset's lamps; force sends them even when they
	 * equal the lamps last sent. */
	void sync(bool force);

signals:
	void devicesChanged();
	void enabledChanged();

private:
	/* The folder (headsets_folder.cpp). */
	void scan(bool force);
	/* True when the record's state changed. */
	bool open(Device &record);
	void readReports(Device &record);
	void close(Device &record);
	std::unique_ptr<Device> makeRecord(const QString &entry);

	/* The buttons (headsets_calls.cpp). */
	void onInput(Device &record, hid::Usage usage, int value, int previous, bool relative);
	void onHook(bool offHook, bool toggle);
	void onMute();
	void onFlash();
	void hangupCurrent(const CallView &view);
	void writeLeds(Device &record, const hid::Indicators &request, bool force);
	void sendLeds(Device &record, const hid::Indicators &lamps);

	void log(const QString &text);
	static QString usageSummary(const hid::Descriptor &d);

	HeadsetLink &link_;
	CoreLink &core_;
	bool buttonsEnabled_;
	DeviceFolder folder_;
	std::map<QString, std::unique_ptr<Device>> table_;
	QFileSystemWatcher *watcher_ = nullptr;
	std::unique_ptr<HeadsetTimer> scanTimer_;     /* 400 ms after a change */
	std::unique_ptr<HeadsetTimer> forcedScanTimer_; /* 1500 ms after that */
	std::unique_ptr<HeadsetTimer> ledTimer_;      /* 800 ms after a button */
	ButtonAccess access_;
	bool installing_ = false;
};
