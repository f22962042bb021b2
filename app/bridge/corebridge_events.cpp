// The event hub: every text from the core arrives here on the interface
// thread, is logged in short form, answers a waiting reply function, is
// passed on to the interface objects that own it, or updates the bridge.
#include "corebridge.h"

#include "areas.h"

#include <QJsonArray>
#include <QJsonDocument>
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
	static const QSet<QString> keys = {"contacts", "entries", "messages",
					   "conversations", "notes", "results"};
	return keys;
}

/* Events that other interface objects own; they listen to coreEvent. */
bool fannedOut(const QString &name)
{
	if (name == QLatin1String("audio.mic"))
		return false;
	return name.startsWith(QLatin1String("diag.")) ||
	       name.startsWith(QLatin1String("audio.")) ||
	       name == QLatin1String("prov.report") ||
	       name.startsWith(QLatin1String("share.")) ||
	       (name.startsWith(QLatin1String("voicemail.")) &&
		name != QLatin1String("voicemail.state"));
}

QString text(const QJsonObject &ev, const char *key)
{
	return ev.value(QLatin1String(key)).toString();
}

} // namespace

bool CoreBridge::testProbeSet()
{
	return qEnvironmentVariableIsSet("SVILO_TEST_PROBE");
}

QJsonValue CoreBridge::shortenForLog(const QJsonValue &value,
				     const QString &key)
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

void CoreBridge::logEvent(const QString &name, const QJsonObject &ev,
			  const QByteArray &raw)
{
	if (name == QLatin1String("audio.mic_levels") ||
	    (name == QLatin1String("audio.voice_test") &&
	     ev.contains(QLatin1String("levels"))))
		return;
	static const bool probing = testProbeSet();
	const QString line =
		probing ? QString::fromUtf8(raw)
			: QString::fromUtf8(
				  QJsonDocument(shortenForLog(ev, QString()).toObject())
					  .toJson(QJsonDocument::Compact));
	log(QStringLiteral("event"), line);
}

void CoreBridge::onEvent(const QByteArray &json)
{
	Q_ASSERT_X(QThread::currentThread() == thread(), "CoreBridge::onEvent",
		   "events are handled on the interface thread only");
	const QJsonObject ev = QJsonDocument::fromJson(json).object();
	const QString name = text(ev, "ev");
	if (name == QLatin1String("log"))
		return;
	logEvent(name, ev, json);
	if (fannedOut(name))
		emit coreEvent(name, ev.toVariantMap());
	if (!link_.dispatch(name, ev))
		showNotice(hubNotice(name, ev));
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
	addRoutes(table);
}

void CoreBridge::onMessage(const QString &name, const QJsonObject &ev)
{
	const QString conversation = text(ev, "conversation");
	if (chatVisible_ && conversation == chatOpen_)
		return;
	const QJsonObject message = ev.value("message").toObject();
	const QString body = text(message, "body");
	if (name == QLatin1String("chat.message")) {
		emit chatArrived(chatName(text(message, "from")), body);
		return;
	}
	const QString peer = conversation.mid(conversation.lastIndexOf('/') + 1);
	emit chatArrived(areas_->contacts.displayFor(peer, QString()), body);
}
