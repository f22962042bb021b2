/*
 * Numbers each command, hands it to the core as compact JSON and brings the reply back to whoever
 * asked. Commands that find the core's queue full wait in outbox_, which a short timer offers
 * again in order. Replies arrive as "result" events through the same event table as other routes,
 * and the command's number finds the C++ or script function to call. The settings copy changes
 * only when replaceSettings() brings a new map; a refused change just runs the key's watches.
 * Nothing is sent until setRunning(true).
 */
#include "transport.h"

#include "svilo.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QThread>

#include <cerrno>
#include <utility>

namespace {

/* How soon a command that found the core's queue full is offered again. */
constexpr int outboxRetryMs = 2;

QVariantMap entryOf(const QVariantMap &settings, const QString &key)
{
	return settings.value(key).toMap();
}

} // namespace

Transport::Transport(QObject &scriptOwner, const QString &prefsPath)
	: scriptOwner_(scriptOwner), prefs_(prefsPath)
{
	// Single shot: flushOutbox() starts it again only while the core still answers EAGAIN, so an
	// empty outbox costs no wake-ups.
	outboxTimer_.setSingleShot(true);
	outboxTimer_.setInterval(outboxRetryMs);
	connect(&outboxTimer_, &QTimer::timeout, this, &Transport::flushOutbox);
	prefs_.tellTo(this, [this](const QString &text) { log(QStringLiteral("warn"), text); });
	route("result", [this](const QJsonObject &ev) {
		deliverReply(ev);
		if (!ev.value("ok").toBool())
			log(QStringLiteral("warn"),
			    QStringLiteral("command %1 failed: %2")
				    .arg(QString::number(ev.value("id").toInt()),
					 ev.value("error").toString()));
	});
}

int Transport::send(const QString &cmd, const QJsonObject &args, Reply reply)
{
	Q_ASSERT_X(QThread::currentThread() == thread(), "Transport::send",
		   "commands leave from the interface thread only");
	QJsonObject msg = args;
	// Numbers start at 1, so neither the -1 of a failed send nor the 0 read from a reply without
	// an id matches a command.
	const int id = ++commandCounter_;
	msg.insert("id", id);
	msg.insert("cmd", cmd);
	if (!running_)
		return -1;
	/* Stored before the text leaves: the reply can only come through the
	 * event loop, after this call has returned. */
	if (reply)
		replyCallbacks_.insert(id, std::move(reply));

	const QByteArray text = QJsonDocument(msg).toJson(QJsonDocument::Compact);
	/* Behind commands that wait for room, in order. */
	if (!outbox_.isEmpty()) {
		// Not offered to the core even if it has room by now: with 7 waiting, 8 must not overtake
		// it. The timer already runs for 7.
		outbox_.append({id, text});
		return id;
	}
	const int err = svilo_command(text.constData());
	if (err == EAGAIN) {
		outbox_.append({id, text});
		outboxTimer_.start();
		return id;
	}
	if (err) {
		replyCallbacks_.remove(id);
		return -1;
	}
	return id;
}

void Transport::flushOutbox()
{
	while (!outbox_.isEmpty() && running_) {
		// id and text refer into the list's first entry, so removeFirst() comes only after their
		// last use.
		const auto &[id, text] = outbox_.constFirst();
		const int err = svilo_command(text.constData());
		if (err == EAGAIN) {
			outboxTimer_.start();
			return;
		}
		if (err) {
			log(QStringLiteral("warn"),
			    QStringLiteral("command %1 refused by the core (%2)")
				    .arg(id)
				    .arg(err));
			// The sender was given a valid number long ago; its functions are dropped without
			// being called.
			replyCallbacks_.remove(id);
			scriptCallbacks_.remove(id);
		}
		outbox_.removeFirst();
	}
}

void Transport::setRunning(bool running)
{
	running_ = running;
	if (running)
		return;
	outboxTimer_.stop();
	for (const auto &[id, text] : std::as_const(outbox_)) {
		replyCallbacks_.remove(id);
		scriptCallbacks_.remove(id);
	}
	outbox_.clear();
}

int Transport::command(const QString &cmd, const QJsonObject &args,
		       const QJSValue &cb)
{
	const int id = send(cmd, args);
	// A refused send gives -1 and stores nothing. Storing after send() is early enough, as the
	// reply waits for the event loop.
	if (id > 0 && cb.isCallable())
		scriptCallbacks_.insert(id, cb);
	return id;
}

void Transport::deliverReply(const QJsonObject &reply)
{
	const int id = reply.value("id").toInt();
	if (const Reply fn = replyCallbacks_.take(id))
		fn(reply);

	const auto script = scriptCallbacks_.find(id);
	if (script == scriptCallbacks_.end())
		return;
	QJSValue cb = script.value();
	// Copied and erased before the call: the script may send commands of its own, and their
	// inserts would invalidate the iterator.
	scriptCallbacks_.erase(script);
	if (QJSEngine *engine = qjsEngine(&scriptOwner_))
		cb.call({engine->toScriptValue(reply.toVariantMap())});
}

void Transport::route(const char *name, Handler handler)
{
	hub_.add(name, std::move(handler));
}

QVariant Transport::setting(const QString &key, const QVariant &fallback) const
{
	const auto it = settings_.constFind(key);
	if (it == settings_.constEnd())
		return fallback;
	const QVariantMap entry = it->toMap();
	const auto v = entry.constFind(QStringLiteral("v"));
	// An entry without "v" counts as unset, while a stored false or empty value is returned as it
	// is.
	return v == entry.constEnd() ? fallback : *v;
}

bool Transport::settingLocked(const QString &key) const
{
	const QVariantMap entry = entryOf(settings_, key);
	if (entry.value("lock").toBool())
		return true;
	// An absent "edit" leaves the setting open: {"edit": false} is locked, {"v": 5} isn't.
	return entry.contains("edit") && !entry.value("edit").toBool();
}

void Transport::setSetting(const QString &key, const QVariant &value)
{
	send("settings.set", {{"key", key}, {"value", QJsonValue::fromVariant(value)}},
	     [this, key](const QJsonObject &r) {
		     if (changeHolds(r))
			     return;
		     watch_.touch(key);
		     emit settingRefused(key);
		     notice(r.value("error").toString() == QLatin1String("locked")
				    ? tr("This setting is locked by your administrator.")
				    : tr("Setting refused."));
	     });
}

void Transport::watchSettings(const QStringList &keys, Watch changed)
{
	watch_.add(keys, std::move(changed));
}

void Transport::replaceSettings(const QVariantMap &settings)
{
	/* A copy first: settings may be this very map. */
	const QVariantMap before = settings_;
	// Stored before the comparison, so a watch that calls setting() reads the new value.
	settings_ = settings;
	watch_.compare(before, settings_);
}

void Transport::resetSetting(const QString &key)
{
	send("settings.set", {{"key", key}, {"reset", true}});
}

QVariant Transport::pref(const QString &key, const QVariant &fallback) const
{
	return prefs_.value(key, fallback);
}

void Transport::setPref(const QString &key, const QVariant &value)
{
	prefs_.setValue(key, value);
}

void Transport::removePref(const QString &key)
{
	prefs_.remove(key);
}

void Transport::log(const QString &level, const QString &text)
{
	log_.write(level, text);
}

void Transport::notice(const QString &text)
{
	if (!text.isEmpty())
		emit noticed(text);
}
