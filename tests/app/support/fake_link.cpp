/*
 * Records what the tested code asks for and plays the core's part from memory. A command's entries
 * in sent_ and answered_ share one index, by which answer() finds the reply to call; speak()
 * reaches the handlers that route() added. setSetting() only records the wish, and the stored
 * settings change through putSetting(), whereas preferences change at once.
 */
#include "fake_link.h"

#include <utility>

int FakeLink::send(const QString &cmd, const QJsonObject &args, Reply reply)
{
	if (!running_)
		return -1;
	sent_.append({cmd, args, std::move(reply)});
	answered_.append(false);
	// The id is the new length of the list: the first command gets 1, and answer() rebuilds it as
	// index + 1.
	return int(sent_.size());
}

void FakeLink::route(const char *name, Handler handler)
{
	hub_.add(name, std::move(handler));
}

QVariant FakeLink::setting(const QString &key, const QVariant &fallback) const
{
	// An unknown key gives an empty map and so the fallback; a stored "v" is returned even when it
	// is null.
	const QVariantMap entry = settings_.value(key).toMap();
	return entry.contains("v") ? entry.value("v") : fallback;
}

bool FakeLink::settingLocked(const QString &key) const
{
	return settings_.value(key).toMap().value("lock").toBool();
}

void FakeLink::setSetting(const QString &key, const QVariant &value)
{
	settingsAsked_.append({key, value});
}

void FakeLink::watchSettings(const QStringList &keys, Watch changed)
{
	watch_.add(keys, std::move(changed));
}

QVariant FakeLink::pref(const QString &key, const QVariant &fallback) const
{
	return prefs_.value(key, fallback);
}

void FakeLink::setPref(const QString &key, const QVariant &value)
{
	prefs_.insert(key, value);
}

void FakeLink::removePref(const QString &key)
{
	prefs_.remove(key);
}

void FakeLink::log(const QString &level, const QString &text)
{
	log_.append(level + QLatin1Char(' ') + text);
}

void FakeLink::notice(const QString &text)
{
	if (!text.isEmpty())
		notices_.append(text);
}

QStringList FakeLink::sentNames() const
{
	QStringList names;
	for (const Sent &s : sent_)
		names.append(s.cmd);
	return names;
}

QJsonObject FakeLink::lastArgs(const QString &cmd) const
{
	for (auto it = sent_.crbegin(); it != sent_.crend(); ++it)
		if (it->cmd == cmd)
			return it->args;
	return {};
}

bool FakeLink::answer(const QString &cmd, const QJsonObject &data,
		      const QString &error)
{
	// With two waiting commands of the same name, the first call answers the earlier one and the
	// second call the later one.
	for (qsizetype i = 0; i < sent_.size(); ++i) {
		if (answered_.at(i) || sent_.at(i).cmd != cmd)
			continue;
		// Marked before the reply runs, so a reply that itself calls answer() for this name gets
		// the next command, not this one again.
		answered_[i] = true;
		QJsonObject result{{"ev", "result"}, {"id", int(i + 1)},
				   {"ok", error.isEmpty()}};
		if (error.isEmpty())
			result.insert("data", data);
		else
			result.insert("error", error);
		/* A copy: the reply may send more commands. */
		const Reply reply = sent_.at(i).reply;
		if (reply)
			reply(result);
		return true;
	}
	return false;
}

bool FakeLink::speak(const QJsonObject &ev)
{
	return hub_.dispatch(ev.value("ev").toString(), ev);
}

void FakeLink::putSetting(const QString &key, const QVariant &value, bool locked)
{
	// The state before the change is kept for compare(), which needs both to find what changed.
	const QVariantMap before = settings_;
	settings_.insert(key, QVariantMap{{"v", value}, {"lock", locked}});
	watch_.compare(before, settings_);
}
