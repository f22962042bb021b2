// Every text from the core arrives here on the interface thread, read
// already on the core's own (eventHandler): it is logged in short form,
// relayed to the interface objects outside the bridge that follow its
// family, and handed to the rows of the event table (the areas' and the
// bridge's own).
#include "corebridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSet>
#include <QThread>

namespace {

/* Members whose content is long or private: logged by their size only. */
const QSet<QString> &textKeys()
{
	static const QSet<QString> keys = {"body", "text", "snippet", "note",
					   "preview", "subject", "transcript"};
	return keys;
}

const QSet<QString> &listKeys()
{
	static const QSet<QString> keys = {"contacts", "entries", "messages", "conversations",
					   "notes",    "results", "stamps"};
	return keys;
}

/* The events that interface objects outside the bridge follow through
 * coreEvent: a name, or a family ending in '.'; a row of an exact name
 * wins over its family's. */
struct RelayRow {
	const char *name;
	bool relayed;
};
const RelayRow relayRows[] = {
	{"diag.", true},	   {"audio.", true}, {"audio.mic", false},
	{"prov.report", true}, {"share.", true}, {"voicemail.", true},
	{"voicemail.state", false},
};

bool relayed(const QString &name)
{
	bool family = false;
	for (const RelayRow &row : relayRows) {
		const QLatin1String key(row.name);
		if (name == key)
			return row.relayed;
		if (key.endsWith('.') && name.startsWith(key))
			family = row.relayed;
	}
	return family;
}

QString text(const QJsonObject &ev, const char *key)
{
	return ev.value(QLatin1String(key)).toString();
}

QJsonValue shortenForLog(const QJsonValue &value, const QString &key)
{
	if (value.isString()) {
		const QString s = value.toString();
		if (!s.isEmpty() && textKeys().contains(key))
			return QStringLiteral("<%1 chars>").arg(s.size());
		return value;
	}
	if (value.isArray()) {
		const QJsonArray a = value.toArray();
		if (listKeys().contains(key))
			return QStringLiteral("<%1 items>").arg(a.size());
		QJsonArray out;
		for (const QJsonValue &v : a)
			out.append(shortenForLog(v, key));
		return out;
	}
	if (value.isObject()) {
		const QJsonObject o = value.toObject();
		QJsonObject out;
		for (auto it = o.begin(); it != o.end(); ++it)
			out.insert(it.key(), shortenForLog(it.value(), it.key()));
		return out;
	}
	return value;
}

} // namespace

void CoreBridge::logEvent(const QString &name, const QJsonObject &ev,
			  const QByteArray &raw)
{
	if (name == QLatin1String("audio.mic_levels") ||
	    (name == QLatin1String("audio.voice_test") &&
	     ev.contains(QLatin1String("levels"))))
		return;
	const QString line =
		probing() ? QString::fromUtf8(raw)
			: QString::fromUtf8(
				  QJsonDocument(shortenForLog(ev, QString()).toObject())
					  .toJson(QJsonDocument::Compact));
	log(QStringLiteral("event"), line);
}

void CoreBridge::onEvent(const QJsonObject &ev, const QByteArray &json)
{
	Q_ASSERT_X(QThread::currentThread() == thread(), "CoreBridge::onEvent",
		   "events are handled on the interface thread only");
	const QString name = text(ev, "ev");
	if (name == QLatin1String("log"))
		return;
	logEvent(name, ev, json);
	/* The map is made only for a listener (the meter's levels come ten
	 * times a second). */
	static const QMetaMethod relay = QMetaMethod::fromSignal(&CoreBridge::coreEvent);
	if (relayed(name) && isSignalConnected(relay))
		emit coreEvent(name, ev.toVariantMap());
	link_.dispatch(name, ev);
}

int CoreBridge::command(const QString &cmd, const QVariantMap &args,
			const QJSValue &cb)
{
	return link_.command(cmd, QJsonObject::fromVariantMap(args), cb);
}

void CoreBridge::registerHubEvents()
{
	static const EventRow<CoreBridge> table[] = {
		{"core.ready",
		 [](CoreBridge &b, const QJsonObject &) { b.onCoreReady(); }},
		{"settings.changed",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 b.replaceSettings(ev.value("settings").toObject());
		 }},
		{"settings.rejected",
		 [](CoreBridge &b, const QJsonObject &ev) {
			 emit b.notice(tr("Setting refused by the administrator: %1")
					       .arg(text(ev, "key")));
		 }},
	};
	routeEvents(link_, *this, table);
}
