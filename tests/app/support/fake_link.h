// A CoreLink for testing one area alone: it keeps what the area sends
// (commands with their reply functions, settings asked for, log lines,
// notices), holds settings and preferences in memory, and lets the test
// answer a command or speak an event through the same event table that
// the program uses.
#pragma once

#include "corelink.h"
#include "eventhub.h"
#include "settingswatch.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

class FakeLink : public CoreLink
{
public:
	struct Sent {
		QString cmd;
		QJsonObject args;
		Reply reply;
	};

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

	/* The commands sent so far, oldest first. */
	const QList<Sent> &sent() const { return sent_; }
	QStringList sentNames() const;
	/* The arguments of the last command of that name; empty when none. */
	QJsonObject lastArgs(const QString &cmd) const;
	/* Answers the oldest unanswered command of that name: ok with data,
	 * or not ok with error when error is not empty. False when none
	 * waits. */
	bool answer(const QString &cmd, const QJsonObject &data = {},
		    const QString &error = {});
	/* Delivers the event (its "ev" member names it); false when no row
	 * took it. */
	bool speak(const QJsonObject &ev);

	/* What the core would hold: {"v", "lock", "edit"} per key. The
	 * watches of key run when its entry changes, as after the core's
	 * announcement. */
	void putSetting(const QString &key, const QVariant &value,
			bool locked = false);
	/* The core refused to change key: its watches run. */
	void refuseSetting(const QString &key) const { watch_.touch(key); }
	/* The settings.set asked for, as {key: value}, in order. */
	const QList<QPair<QString, QVariant>> &settingsAsked() const
	{
		return settingsAsked_;
	}
	const QVariantMap &prefs() const { return prefs_; }
	const QStringList &notices() const { return notices_; }
	const QStringList &logLines() const { return log_; }
	/* Commands refuse (-1) while false, as with the core stopped. */
	void setRunning(bool running) { running_ = running; }

private:
	QList<Sent> sent_;
	QList<bool> answered_;
	EventHub hub_;
	QVariantMap settings_;
	SettingsWatch watch_;
	QList<QPair<QString, QVariant>> settingsAsked_;
	QVariantMap prefs_;
	QStringList notices_;
	QStringList log_;
	bool running_ = true;
};
