// Commands to the core: numbering, the functions that wait for replies,
// and the delivery of each reply to its function.
#include "corebridge.h"

#include "svilo.h"

#include <QJSEngine>
#include <QJsonDocument>

#include <cerrno>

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
	if (!coreRunning_) {
		replyCallbacks_.remove(id);
		return -1;
	}
	/* Behind commands that wait for room, in order. */
	if (!outbox_.isEmpty()) {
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

void CoreBridge::flushOutbox()
{
	while (!outbox_.isEmpty() && coreRunning_) {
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
			replyCallbacks_.remove(id);
			scriptCallbacks_.remove(id);
		}
		outbox_.removeFirst();
	}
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
