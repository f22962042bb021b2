// The bridge's transport, the one implementation of CoreLink: commands to
// the core with their numbers and reply functions (and those of the
// screens' scripts), the commands waiting for room in the core's queue, the
// event table, the copy of the core's settings with the watches of its
// keys, the interface preferences file and the interface log. Interface
// thread only.
#pragma once

#include "corelink.h"
#include "eventhub.h"
#include "logfile.h"
#include "settingsfile.h"
#include "settingswatch.h"

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>
#include <QVariantMap>

class Transport : public QObject, public CoreLink
{
	Q_OBJECT

public:
	/* scriptOwner: the object whose script engine calls the screens'
	 * reply functions; prefsPath: the preferences file. */
	Transport(QObject &scriptOwner, const QString &prefsPath);

	int send(const QString &cmd, const QJsonObject &args = {},
		 Reply reply = {}) override;
	void route(const char *name, Handler handler) override;
	QVariant setting(const QString &key,
			 const QVariant &fallback = {}) const override;
	bool settingLocked(const QString &key) const override;
	void setSetting(const QString &key, const QVariant &value) override;
	void watchSettings(const QStringList &keys, Watch changed) override;
	QVariant pref(const QString &key,
		      const QVariant &fallback = {}) const override;
	void setPref(const QString &key, const QVariant &value) override;
	void removePref(const QString &key) override;
	void log(const QString &level, const QString &text) override;
	void notice(const QString &text) override;

	/* A command from a screen; cb, when callable, gets the reply. */
	int command(const QString &cmd, const QJsonObject &args,
		    const QJSValue &cb);
	/* Back to the default value of a setting. */
	void resetSetting(const QString &key);

	/* The core runs (commands go out) or has stopped: the waiting
	 * commands and their reply functions are dropped. */
	void setRunning(bool running);
	bool running() const { return running_; }

	/* Delivers an event to the rows that take it; false when none did. */
	bool dispatch(const QString &name, const QJsonObject &ev) const
	{
		return hub_.dispatch(name, ev);
	}

	const QVariantMap &settings() const { return settings_; }
	/* The core's announcement: the watches of the keys it changes run. */
	void replaceSettings(const QVariantMap &settings);
	/* The watches of key run, as when the core refused to change it. */
	void touchSetting(const QString &key) const { watch_.touch(key); }
	SettingsFile &prefs() { return prefs_; }
	LogFile &logFile() { return log_; }

signals:
	void noticed(const QString &text);
	/* The core refused a change: the settings stay as they were, and the
	 * rows that showed the change show them again. */
	void settingRefused(const QString &key);

private:
	void deliverReply(const QJsonObject &reply);
	void flushOutbox();

	QObject &scriptOwner_;
	bool running_ = false;
	int commandCounter_ = 0;
	/* Commands the core's full queue could not take yet, in order, with
	 * the timer that offers them again. */
	QList<QPair<int, QByteArray>> outbox_;
	QTimer outboxTimer_;
	QHash<int, Reply> replyCallbacks_;
	QHash<int, QJSValue> scriptCallbacks_;
	EventHub hub_;
	QVariantMap settings_;
	SettingsWatch watch_;
	SettingsFile prefs_;
	LogFile log_;
};
