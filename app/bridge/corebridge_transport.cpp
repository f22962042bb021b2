// Commands to the core: numbering, the functions that wait for replies,
// and the delivery of each reply to its function.
#include "corebridge.h"

#include "svilo.h"

#include <QJSEngine>
#include <QJsonDocument>

int CoreBridge::send(const QString &cmd, const QJsonObject &args,
		     ReplyFn reply)
{
	QJsonObject msg = args;
	const int id = ++commandCounter_;
	msg.insert("id", id);
	msg.insert("cmd", cmd);
	/* Stored before the text leaves: the reply can only come through the
	 * event loop, after this call has returned. */
	if (reply)
		replyCallbacks_.insert(id, std::move(reply));

	const QByteArray text = QJsonDocument(msg).toJson(QJsonDocument::Compact);
	if (!coreRunning_ || svilo_command(text.constData()) != 0) {
		replyCallbacks_.remove(id);
		return -1;
	}
	return id;
}

int CoreBridge::command(const QString &cmd, const QVariantMap &args,
			const QJSValue &cb)
{
	const int id = send(cmd, QJsonObject::fromVariantMap(args));
	if (id > 0 && cb.isCallable())
		scriptCallbacks_.insert(id, cb);
	return id;
}

void CoreBridge::deliverReply(const QJsonObject &reply)
{
	const int id = reply.value("id").toInt();
	if (const ReplyFn fn = replyCallbacks_.take(id))
		fn(reply);

	const auto script = scriptCallbacks_.find(id);
	if (script == scriptCallbacks_.end())
		return;
	QJSValue cb = script.value();
	scriptCallbacks_.erase(script);
	if (QJSEngine *engine = qjsEngine(this))
		cb.call({engine->toScriptValue(reply.toVariantMap())});
}
