// What an area of the interface needs of the bridge, and all it gets: send
// a command and hear its reply, take the events it names, read and follow
// the core's settings, read the interface's own preferences, write to the interface log,
// and tell the user something. The bridge's transport implements it for
// the program; tests hand an area a fake (tests/app/support/fake_link.h).
// Interface thread only: every call, reply and event handler runs there.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <functional>

class CoreLink
{
public:
	using Reply = std::function<void(const QJsonObject &reply)>;
	using Handler = std::function<void(const QJsonObject &ev)>;
	using Watch = std::function<void()>;

	/* Sends the command with its arguments. reply, when given, is called
	 * once with the core's "result" event, never before send returns.
	 * Returns the command's id, or -1 when the core is not running or
	 * refused the text (reply is then never called). */
	virtual int send(const QString &cmd, const QJsonObject &args = {},
			 Reply reply = {}) = 0;

	/* Adds one row of the event table: handler runs with every event
	 * named name, the parsed event ("ev" included). A name ending in '.'
	 * names a family: it takes the events of that family that no row
	 * names exactly. Rows of one name run in the order they were added. */
	virtual void route(const char *name, Handler handler) = 0;

	/* The core's resolved value of a setting; fallback when unknown. */
	virtual QVariant setting(const QString &key,
				 const QVariant &fallback = {}) const = 0;
	/* The administrator locked the setting, or it may not be edited. */
	virtual bool settingLocked(const QString &key) const = 0;
	/* Asks the core to change a setting; a refusal is told to the user. */
	virtual void setSetting(const QString &key, const QVariant &value) = 0;
	/* Adds one row of the settings-watch list: changed runs when the core
	 * gives one of keys another value or lock, or refuses to change one
	 * of them (settingswatch.h). */
	virtual void watchSettings(const QStringList &keys, Watch changed) = 0;

	/* The interface's own preferences file (this computer only). */
	virtual QVariant pref(const QString &key,
			      const QVariant &fallback = {}) const = 0;
	/* Written at once; a failure is logged and the value kept for the
	 * run. The file is for its owner's eyes only (it may hold a SIP
	 * password). */
	virtual void setPref(const QString &key, const QVariant &value) = 0;
	virtual void removePref(const QString &key) = 0;

	/* One line of the interface log, masked before it is written. */
	virtual void log(const QString &level, const QString &text) = 0;
	/* A short text for the user (the shell's toast); empty is ignored. */
	virtual void notice(const QString &text) = 0;

protected:
	~CoreLink() = default;
};

/* Whether a command's change holds: done, or done and waiting to be
 * written ("not_saved": the core keeps trying, and the store notices tell
 * the user). */
inline bool changeHolds(const QJsonObject &reply)
{
	return reply.value("ok").toBool() ||
	       reply.value("error").toString() == QLatin1String("not_saved");
}

/* One row of an area's event table: the event's name (or family, ending
 * in '.') and what the area does with it. */
template <class Area>
struct EventRow {
	const char *name;
	void (*handle)(Area &area, const QJsonObject &ev);
};

/* Hands an area's table to the link; each handler gets the area alone. */
template <class Area, std::size_t N>
void routeEvents(CoreLink &link, Area &area, const EventRow<Area> (&rows)[N])
{
	for (const EventRow<Area> &row : rows)
		link.route(row.name, [&area, handle = row.handle](const QJsonObject &ev) {
			handle(area, ev);
		});
}
