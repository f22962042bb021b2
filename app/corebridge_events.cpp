// The event hub: every text from the core arrives here on the interface
// thread, is logged in short form, answers a waiting reply function, is
// passed on to the interface objects that own it, or updates the bridge.
#include "corebridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

// Reports kept per call: routeFirst appends each call.stats event and drops from the front, so the
// 61st report pushes out the first.
constexpr int statsHistoryMax = 60;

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
	// voicemail.state is left out because routeFirst asks this before its own voicemail.state
	// branch, which would otherwise not be reached.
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

// Builds a shortened copy for the log, going down through objects and arrays; the event itself
// stays whole for the routing. The key is the name the value stands under and alone decides what
// is shortened: {"body":"hello","id":7} becomes {"body":"<5 chars>","id":7}.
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
		// The items inherit the array's key, so strings in an array under "text" are each reduced
		// to their size.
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
	// Microphone level events are dropped before any conversion. A voice_test event is dropped
	// only when it carries levels, so its other reports are still logged.
	if (name == QLatin1String("audio.mic_levels") ||
	    (name == QLatin1String("audio.voice_test") &&
	     ev.contains(QLatin1String("levels"))))
		return;
	// Read once, at the first event that gets this far; a later change of the environment has no
	// effect. When set, the raw text is logged without shortening.
	static const bool probing = testProbeSet();
	const QString line =
		probing ? QString::fromUtf8(raw)
			: QString::fromUtf8(
				  QJsonDocument(shortenForLog(ev, QString()).toObject())
					  .toJson(QJsonDocument::Compact));
	log(QStringLiteral("event"), line);
}

// Text that does not parse to a JSON object gives an empty object and so an empty name; it is
// still logged and ends in the last branch of routeSecond. Both routers see each event that passes
// the "log" test, so one name can act in both.
void CoreBridge::onEvent(const QByteArray &json)
{
	const QJsonObject ev = QJsonDocument::fromJson(json).object();
	const QString name = text(ev, "ev");
	// Leaves before logEvent, so an event that is itself a log message does not produce another
	// log line.
	if (name == QLatin1String("log"))
		return;
	logEvent(name, ev, json);
	routeFirst(name, ev);
	routeSecond(name, ev);
}

// The order of the branches matters: audio.mic also matches fannedOut, so its branch must stand
// above that test to be reached.
void CoreBridge::routeFirst(const QString &name, const QJsonObject &ev)
{
	if (name == QLatin1String("result")) {
		deliverReply(ev);
		if (!ev.value("ok").toBool())
			log(QStringLiteral("warn"),
			    QStringLiteral("command %1 failed: %2")
				    .arg(QString::number(ev.value("id").toInt()),
					 text(ev, "error")));
	} else if (name == QLatin1String("core.ready")) {
		onCoreReady();
	} else if (name == QLatin1String("call.state")) {
		onCallState(ev);
	} else if (name == QLatin1String("call.stats")) {
		const QString call = text(ev, "call");
		QVariantList &history = callStats_[call];
		history.append(ev.toVariantMap());
		while (history.size() > statsHistoryMax)
			history.removeFirst();
		emit callStatsChanged(call);
	} else if (name == QLatin1String("audio.mic")) {
		mic_ = ev.toVariantMap();
		mic_.remove("ev");
		emit micChanged();
	} else if (fannedOut(name)) {
		// This is not the end for these events: routeSecond still hands audio.device to
		// onAudioDevice and prov.report to onProv.
		emit coreEvent(name, ev.toVariantMap());
	} else if (name == QLatin1String("call.display")) {
		const QString call = text(ev, "call");
		// Only a call already in the list is updated, so a late event adds no row. Fields the
		// event lacks are left out of the row instead of being sent as empty.
		if (calls_.indexOf(call) >= 0) {
			QJsonObject row{{"call", call}};
			if (ev.contains("name"))
				row.insert("display_name", ev.value("name"));
			if (ev.contains("number"))
				row.insert("display_number", ev.value("number"));
			calls_.upsert(row);
		}
	} else if (name == QLatin1String("call.remote_hold")) {
		const QString call = text(ev, "call");
		if (calls_.indexOf(call) >= 0)
			calls_.upsert({{"call", call},
				       {"remote_hold",
					ev.value("hold").toBool()}});
	} else if (name == QLatin1String("account.state")) {
		onAccountState(ev);
	} else if (name == QLatin1String("voicemail.state")) {
		onVoicemail(ev);
	} else if (name == QLatin1String("settings.changed")) {
		replaceSettings(ev.value("settings").toObject());
	} else if (name == QLatin1String("dnd.state")) {
		onDndState(ev);
	} else if (name == QLatin1String("call.dnd")) {
		addHeldBack(ev);
	} else if (name == QLatin1String("keys.state")) {
		setKeys(ev);
	} else if (name == QLatin1String("settings.rejected")) {
		emit notice(tr("Setting refused by the administrator: %1")
				    .arg(text(ev, "key")));
	} else if (name == QLatin1String("conference.changed")) {
		refreshCalls();
	}
}

void CoreBridge::routeSecond(const QString &name, const QJsonObject &ev)
{
	if (name == QLatin1String("conference.changed")) {
		onConferenceChanged(ev);
	} else if (name == QLatin1String("calllog.changed")) {
		refreshCallLog();
	} else if (name == QLatin1String("memo.changed") ||
		   name == QLatin1String("memo.clip")) {
		refreshMemo();
	} else if (name == QLatin1String("memo.playback")) {
		// Any state other than "playing" clears the clip, so an empty memoPlaying_ means that
		// nothing plays.
		memoPlaying_ = text(ev, "state") == QLatin1String("playing")
				       ? text(ev, "clip")
				       : QString();
		emit memoPlayingChanged();
	} else if (name == QLatin1String("spam.changed")) {
		refreshSpam();
	} else if (name == QLatin1String("places.changed")) {
		placesArrived(text(ev, "key").isEmpty());
	} else if (name == QLatin1String("call.place")) {
		placesArrived(false);
	} else if (name == QLatin1String("notices.changed")) {
		notices_ = ev.value("notices").toArray().toVariantList();
		noticesUnread_ = ev.value("unread").toInt();
		emit noticesChanged();
	} else if (name == QLatin1String("notice.new")) {
		emit noticeArrived(noticeText(ev.value("title").toVariant()),
				   noticeText(ev.value("text").toVariant()));
	} else if (name == QLatin1String("notice.answered")) {
		showNotice(hubNotice(name, ev));
		emit noticeAnswered(text(ev, "id"), ev.value("ok").toBool());
	} else if (name == QLatin1String("agent.changed")) {
		agents_ = ev.value("agents").toArray().toVariantList();
		emit agentsChanged();
	} else if (name == QLatin1String("directory.changed")) {
		onDirectory(ev);
	} else if (name == QLatin1String("contacts.changed")) {
		onContacts(ev);
	} else if (name == QLatin1String("chat.changed")) {
		refreshChat();
	} else if (name == QLatin1String("iam.state")) {
		onIamState(ev);
	} else if (name == QLatin1String("sms.state") ||
		   name == QLatin1String("sms.changed")) {
		refreshSms();
	} else if (name == QLatin1String("sms.message") ||
		   name == QLatin1String("chat.message")) {
		onMessage(name, ev);
	} else if (name == QLatin1String("sms.found")) {
		onSmsFound(ev);
	} else if (name == QLatin1String("sms.failed")) {
		showNotice(hubNotice(name, ev));
		refreshSms();
	} else if (name == QLatin1String("dialog.state")) {
		// An event with a target is not stored, and because its name matched here it does not fall
		// through to showNotice either.
		if (!ev.contains("target"))
			onDialogState(ev);
	} else if (name == QLatin1String("feedback.sent")) {
		const bool ok = ev.value("ok").toBool();
		emit suggestionSent(ok, text(ev, "ref"), text(ev, "error"));
		if (ok)
			loadSuggestions();
	} else if (name == QLatin1String("feedback.list")) {
		// A failed listing keeps the suggestions already held.
		if (ev.value("ok").toBool()) {
			suggestions_ = ev.value("items").toArray().toVariantList();
			emit suggestionsChanged();
		}
	} else if (name == QLatin1String("audio.device")) {
		onAudioDevice(ev);
	} else if (name == QLatin1String("forward.state")) {
		QVariantMap state = ev.toVariantMap();
		state.remove("ev");
		forwards_.insert(text(ev, "account"), state);
		emit forwardChanged();
	} else if (name == QLatin1String("prov.check_sync")) {
		// Must stand before the "prov." prefix test, which would take this name as well.
		emit updateCheckRequested(QStringLiteral("check_sync"));
	} else if (name.startsWith(QLatin1String("prov."))) {
		onProv(name, ev);
	} else {
		// Reached by every name without a branch above, including those routeFirst has already
		// handled, such as call.state or result.
		showNotice(hubNotice(name, ev));
	}
}

// Marks each listed call as inside or outside the conference, then takes over mode, room call and
// participants before the single confChanged. With calls ["a","b"] and call "c", the rows a, b and
// c get true and a row d gets false.
void CoreBridge::onConferenceChanged(const QJsonObject &ev)
{
	const QJsonArray mixed = ev.value("calls").toArray();
	const QString room = text(ev, "call");
	// The loop runs over a local list, so the upserts do not disturb the iteration.
	const QList<QJsonObject> rows = calls_.rows();
	for (const QJsonObject &row : rows) {
		const QJsonValue id = row.value("call");
		const bool in = mixed.contains(id) || id.toString() == room;
		calls_.upsert({{"call", id}, {"conference", in}});
	}
	const QString mode = text(ev, "mode");
	confMode_ = mode.isEmpty() ? QStringLiteral("local") : mode;
	confRoomCall_ = room;
	confParticipants_ = ev.value("participants").toArray().toVariantList();
	emit confChanged();
}

// Announces a message unless its conversation is the one open on screen. Chat and SMS differ only
// in how the sender's name is found.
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
	// Takes what follows the last slash: "a/b/123" gives "123". Without a slash lastIndexOf
	// returns -1, so mid(0) keeps the whole text.
	const QString peer = conversation.mid(conversation.lastIndexOf('/') + 1);
	emit chatArrived(displayFor(peer, QString()), body);
}

// Keeps only confirmed dialogs and stores the list even when it is empty, so an account's ended
// calls disappear with its next event.
void CoreBridge::onDialogState(const QJsonObject &ev)
{
	QVariantList confirmed;
	const QJsonArray dialogs = ev.value("calls").toArray();
	for (const QJsonValue &d : dialogs)
		if (d.toObject().value("state").toString() ==
		    QLatin1String("confirmed"))
			confirmed.append(d.toObject().toVariantMap());
	callElsewhere_.insert(text(ev, "account"), confirmed);
	emit callElsewhereChanged();
}
