/*
 * Plays the core behind the bridge: the four C entry points and the CoreDouble helpers share one
 * State under one mutex. A command taken is recorded, then shown to the test's hook; events go the
 * other way, through the handler that svilo_start was given. Between a start and a stop that
 * handler is set; outside of it events are dropped. The lock is never held while a hook or the
 * handler runs, since both may come back into these functions.
 */
#include "core_double.h"

#include "svilo.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cerrno>
#include <mutex>
#include <utility>

namespace {

struct State {
	std::mutex lock;
	bool running = false;
	int nextStartError = 0;
	svilo_event_h *handler = nullptr;
	void *arg = nullptr;
	QByteArray options;
	QList<QJsonObject> commands;
	int refusals = 0;
	int refusalError = 0;
	std::function<void(const QJsonObject &)> onCommand;
};

// Built on first use, so it doesn't depend on the order in which the statics of other files are
// made.
State &state()
{
	static State s;
	return s;
}

} // namespace

extern "C" int svilo_start(const char *options_json, svilo_event_h *handler,
			   void *arg)
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	if (!handler)
		return EINVAL;
	if (s.running)
		return EALREADY;
	// Kept before the scripted failure is looked at, so a test can read the options of a start
	// that failed too.
	s.options = options_json ? QByteArray(options_json) : QByteArray();
	if (const int err = s.nextStartError) {
		// Holds for one start only: the next attempt goes through.
		s.nextStartError = 0;
		return err;
	}
	s.running = true;
	s.handler = handler;
	s.arg = arg;
	return 0;
}

extern "C" int svilo_command(const char *json)
{
	State &s = state();
	QJsonObject command;
	std::function<void(const QJsonObject &)> hook;
	{
		std::lock_guard<std::mutex> lk(s.lock);
		if (!json || !*json)
			return EINVAL;
		if (!s.running)
			return ENODEV;
		// Comes after the checks above, so a command sent while stopped uses up no refusal. A
		// refused command is neither recorded nor shown to the hook.
		if (s.refusals > 0) {
			--s.refusals;
			return s.refusalError;
		}
		command = QJsonDocument::fromJson(json).object();
		s.commands.append(command);
		hook = s.onCommand;
	}
	// Called on a copy and unlocked: the hook may read commands(), answer or even replace itself,
	// which would deadlock on the mutex otherwise.
	if (hook)
		hook(command);
	return 0;
}

extern "C" void svilo_stop(void)
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	s.running = false;
	s.handler = nullptr;
	s.arg = nullptr;
}

extern "C" const char *svilo_version(void)
{
	return "0.1.92";
}

namespace CoreDouble {

void reset()
{
	// Before the lock below, because it takes the same mutex, which is not recursive.
	svilo_stop();
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	s.nextStartError = 0;
	s.refusals = 0;
	s.options.clear();
	s.commands.clear();
	s.onCommand = nullptr;
}

void failNextStart(int err)
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	s.nextStartError = err;
}

void refuseCommands(int count, int err)
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	s.refusals = count;
	s.refusalError = err;
}

void onCommand(std::function<void(const QJsonObject &)> hook)
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	s.onCommand = std::move(hook);
}

QByteArray startOptions()
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	return s.options;
}

QList<QJsonObject> commands()
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	return s.commands;
}

QStringList commandNames()
{
	QStringList names;
	const QList<QJsonObject> all = commands();
	for (const QJsonObject &c : all)
		names << c.value("cmd").toString();
	return names;
}

QJsonObject lastCommand(const QString &name)
{
	const QList<QJsonObject> all = commands();
	for (auto it = all.rbegin(); it != all.rend(); ++it)
		if (it->value("cmd").toString() == name)
			return *it;
	return {};
}

void clearCommands()
{
	State &s = state();
	std::lock_guard<std::mutex> lk(s.lock);
	s.commands.clear();
}

void emitEvent(const QByteArray &json)
{
	svilo_event_h *handler;
	void *arg;
	{
		State &s = state();
		std::lock_guard<std::mutex> lk(s.lock);
		handler = s.handler;
		arg = s.arg;
	}
	if (handler)
		handler(json.constData(), arg);
}

void emitEvent(const QJsonObject &event)
{
	emitEvent(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

void reply(const QString &name, const QJsonObject &result)
{
	QJsonObject r = result;
	r.insert("ev", "result");
	// Without such a command the value is undefined, and inserting that leaves the event with no
	// "id".
	r.insert("id", lastCommand(name).value("id"));
	emitEvent(r);
}

void deliver(const QJsonObject &event)
{
	emitEvent(event);
	QCoreApplication::processEvents();
}

void deliver(const QByteArray &json)
{
	emitEvent(json);
	QCoreApplication::processEvents();
}

void answer(const QString &name, const QJsonObject &result)
{
	reply(name, result);
	QCoreApplication::processEvents();
}

void answerAll(const QString &name, const QJsonObject &result)
{
	// A copy of the list: commands that the replies lead to are not answered in this round.
	const QList<QJsonObject> all = commands();
	for (const QJsonObject &c : all) {
		if (c.value("cmd").toString() != name)
			continue;
		QJsonObject r = result;
		r.insert("ev", "result");
		r.insert("id", c.value("id"));
		emitEvent(r);
	}
	QCoreApplication::processEvents();
}

} // namespace CoreDouble
