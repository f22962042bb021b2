// What the tests of incoming calls share: the scripted core's call events
// and commands, and small shell scripts that play the popup process.
#pragma once

#include "core_double.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QString>

namespace Incoming {

/* A "call.state" of an incoming call from 514 555-0100: with a name, by
 * its SIP address; without, by the bare number, which the calls model
 * then shows once (the card's shortest form). */
inline void ring(const QString &call, const QString &state = QStringLiteral("incoming"),
		 const QString &name = QString())
{
	QJsonObject ev{{"ev", "call.state"}, {"call", call}, {"state", state}, {"dir", "in"},
		       {"account", "l1"}};
	ev.insert("peer", name.isEmpty() ? "5145550100" : "sip:5145550100@127.0.0.1");
	if (!name.isEmpty())
		ev.insert("peer_name", name);
	if (state == QLatin1String("ended"))
		ev.insert("code", 487);
	CoreDouble::deliver(ev);
}

/* How many commands of that name the bridge sent. */
inline int sent(const QString &name)
{
	return int(CoreDouble::commandNames().count(name));
}

/* An executable shell script in dir with this body. */
inline QString script(const QString &dir, const QString &name, const QString &body)
{
	const QString path = QDir(dir).filePath(name);
	QFile f(path);
	if (!f.open(QIODevice::WriteOnly))
		return {};
	f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
	f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
	return path;
}

inline QByteArray contents(const QString &path)
{
	QFile f(path);
	return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace Incoming
