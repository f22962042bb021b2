// The interface's facade over the core: starts and stops it, carries
// commands to it and events back, keeps the interface's settings file, log
// and list models, and the state that the screens show. Its members are
// spread over corebridge_*.cpp, one file per job.
#pragma once

#include "jsonlistmodel.h"
#include "netwatch.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QJSValue>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QSettings>
#include <QTranslator>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// QML reads the state through the properties, of which languageMode is the one with a WRITE; other
// changes go through invokable methods such as setSetting() and command(). Where several
// properties share a NOTIFY signal, set all their fields before emitting it, or bindings read a
// mix of old and new. A CONSTANT property has no signal, so a binding doesn't notice if its value
// changes later. For the list models that holds for the pointer, not for the rows behind it.
class CoreBridge : public QObject
{
	Q_OBJECT
	Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
	Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
	Q_PROPERTY(QString provState READ provState NOTIFY provChanged)
	Q_PROPERTY(bool canReportAudio READ canReportAudio NOTIFY provChanged)
	Q_PROPERTY(QString provNotice READ provNotice NOTIFY provChanged)
	Q_PROPERTY(QString provUrl READ provUrl CONSTANT)
	Q_PROPERTY(QString deviceId READ deviceId NOTIFY provChanged)
	Q_PROPERTY(QVariantMap settings READ settings NOTIFY settingsChanged)
	Q_PROPERTY(QVariantMap audioDevices READ audioDevices NOTIFY audioDevicesChanged)
	Q_PROPERTY(QVariantMap mic READ mic NOTIFY micChanged)
	Q_PROPERTY(bool dnd READ dnd NOTIFY dndChanged)
	Q_PROPERTY(QString dndMode READ dndMode NOTIFY dndChanged)
	Q_PROPERTY(qlonglong dndUntil READ dndUntil NOTIFY dndChanged)
	Q_PROPERTY(QVariantList forwards READ forwards NOTIFY forwardChanged)
	Q_PROPERTY(QVariantList keys READ keys NOTIFY keysChanged)
	Q_PROPERTY(bool keysPlaced READ keysPlaced NOTIFY keysChanged)
	Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
	Q_PROPERTY(QVariantMap callElsewhere READ callElsewhere NOTIFY callElsewhereChanged)
	Q_PROPERTY(bool ringtoneEnabled READ ringtoneEnabled NOTIFY ringtoneEnabledChanged)
	Q_PROPERTY(QString directoryName READ directoryName NOTIFY directoryChanged)
	Q_PROPERTY(QString registration READ registration NOTIFY registrationChanged)
	Q_PROPERTY(QString backupRegistration READ backupRegistration NOTIFY registrationChanged)
	Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
	Q_PROPERTY(bool lineOk READ lineOk NOTIFY registrationChanged)
	Q_PROPERTY(int missedCalls READ missedCalls NOTIFY missedCallsChanged)
	Q_PROPERTY(int voicemailNew READ voicemailNew NOTIFY voicemailChanged)
	Q_PROPERTY(int voicemailOld READ voicemailOld NOTIFY voicemailChanged)
	Q_PROPERTY(bool voicemailKnown READ voicemailKnown NOTIFY voicemailChanged)
	Q_PROPERTY(QString language READ language NOTIFY languageChanged)
	Q_PROPERTY(QString languageMode READ languageMode WRITE setLanguageMode NOTIFY languageChanged)
	Q_PROPERTY(bool languageLocked READ languageLocked NOTIFY languageChanged)
	Q_PROPERTY(JsonListModel *calls READ calls CONSTANT)
	Q_PROPERTY(JsonListModel *accounts READ accounts CONSTANT)
	Q_PROPERTY(JsonListModel *contacts READ contacts CONSTANT)
	Q_PROPERTY(JsonListModel *history READ history NOTIFY historySourceChanged)
	Q_PROPERTY(bool callLogEnabled READ callLogEnabled NOTIFY historySourceChanged)
	Q_PROPERTY(JsonListModel *conversations READ conversations CONSTANT)
	Q_PROPERTY(JsonListModel *chatMessages READ chatMessages CONSTANT)
	Q_PROPERTY(JsonListModel *smsFound READ smsFound CONSTANT)
	Q_PROPERTY(QString chatOpen READ chatOpen NOTIFY chatOpenChanged)
	Q_PROPERTY(QVariantList agents READ agents NOTIFY agentsChanged)
	Q_PROPERTY(QVariantMap memo READ memo NOTIFY memoChanged)
	Q_PROPERTY(QString memoPlaying READ memoPlaying NOTIFY memoPlayingChanged)
	Q_PROPERTY(QString memoVoices READ memoVoices NOTIFY memoPlayingChanged)
	Q_PROPERTY(QVariantList notices READ notices NOTIFY noticesChanged)
	Q_PROPERTY(int noticesUnread READ noticesUnread NOTIFY noticesChanged)
	Q_PROPERTY(int spamRevision READ spamRevision NOTIFY spamChanged)
	Q_PROPERTY(int placesRevision READ placesRevision NOTIFY placesChanged)
	Q_PROPERTY(QString confMode READ confMode NOTIFY confChanged)
	Q_PROPERTY(QString confRoomCall READ confRoomCall NOTIFY confChanged)
	Q_PROPERTY(QVariantList confParticipants READ confParticipants NOTIFY confChanged)
	Q_PROPERTY(bool iamKnown READ iamKnown NOTIFY iamChanged)
	Q_PROPERTY(bool iamSignedIn READ iamSignedIn NOTIFY iamChanged)
	Q_PROPERTY(bool iamPending READ iamPending NOTIFY iamChanged)
	Q_PROPERTY(QString iamEmail READ iamEmail NOTIFY iamChanged)
	Q_PROPERTY(bool smsEnabled READ smsEnabled NOTIFY smsChanged)
	Q_PROPERTY(QVariantList smsBoxes READ smsBoxes NOTIFY smsChanged)

public:
	using ReplyFn = std::function<void(const QJsonObject &)>;

	// Without a parent, whoever creates the bridge has to delete it; a parent deletes it along
	// with itself.
	explicit CoreBridge(QObject *parent = nullptr);
	~CoreBridge() override;

	/* Core life (corebridge_core.cpp). */
	bool start();
	void stop();
	// Static, so it has no bridge of its own: whatever it does to one has to go through arg.
	static void eventHandler(const char *json, void *arg);
	QString languageTag() const;
	// Hands out a reference to a member, so the caller must not keep it longer than the bridge
	// lives.
	NetWatch &netWatch() { return netWatch_; }

	/* Commands (corebridge_transport.cpp). */
	int send(const QString &cmd, const QJsonObject &args = {},
		 ReplyFn reply = {});
	// The script's counterpart of send(), with types that QML can pass, which a QJsonObject
	// reference with a std::function is not suited to. When cb is left out it is an undefined
	// QJSValue, which can't be called.
	Q_INVOKABLE int command(const QString &cmd,
				const QVariantMap &args = QVariantMap(),
				const QJSValue &cb = QJSValue());

	/* Interface log (corebridge_log.cpp). */
	void log(const QString &level, const QString &text);
	void openLog();
	static QString redact(const QString &text);

	/* Event hub (corebridge_events.cpp). */
	void onEvent(const QByteArray &json);
	static QJsonValue shortenForLog(const QJsonValue &value,
					const QString &key);
	static bool testProbeSet();

	/* Settings (corebridge_settings.cpp). */
	Q_INVOKABLE void setSetting(const QString &key, const QVariant &value);
	// Without a fallback the default is an invalid QVariant. It converts to false, 0 or an empty
	// text, so a caller who must tell a missing value from those has to test isValid() before
	// converting.
	Q_INVOKABLE QVariant setting(const QString &key,
				     const QVariant &fallback = QVariant()) const;
	Q_INVOKABLE bool settingLocked(const QString &key) const;
	Q_INVOKABLE void resetSetting(const QString &key);
	Q_INVOKABLE QVariant pref(const QString &key,
				  const QVariant &fallback = QVariant()) const;
	Q_INVOKABLE void setPref(const QString &key, const QVariant &value);
	void applyStoreSettings();

	/* Language and texts (corebridge_language.cpp, corebridge_format.cpp,
	 * corebridge_texts.cpp). */
	static QString systemLanguage();
	// Static and given its whole input as arguments, so it can't read the bridge's state;
	// effectiveLanguage() takes no arguments and works on an object.
	static QString chooseLanguage(const QVariantMap &storeEntry,
				      const QString &mode,
				      const QString &system);
	QString effectiveLanguage() const;
	void initLanguage();
	// The WRITE side of the languageMode property, so an assignment in QML lands here. Bindings to
	// language, languageMode and languageLocked are refreshed by languageChanged().
	void setLanguageMode(const QString &mode);
	void applyLanguage();
	QLocale locale() const;
	Q_INVOKABLE QString dataDir() const;
	// The time is a double, as script numbers are. A double holds whole seconds exactly up to
	// 2^53, while a 32-bit int would end in 2038. The same goes for the three methods below that
	// take epochSec.
	Q_INVOKABLE QString formatDay(double epochSec,
				      const QString &lang = QString()) const;
	Q_INVOKABLE QString formatTime(double epochSec,
				       const QString &lang = QString()) const;
	Q_INVOKABLE QString formatWhen(double epochSec,
				       const QString &lang = QString()) const;
	Q_INVOKABLE QString formatUntil(double epochSec,
					const QString &lang = QString()) const;
	// An int is enough for a length of time: 32 bits hold about 68 years in seconds.
	Q_INVOKABLE QString formatDuration(int seconds,
					   const QString &lang = QString()) const;
	Q_INVOKABLE QString endReason(int code, const QString &reason,
				      const QString &lang = QString()) const;

	/* Start-up and modes (corebridge_startup.cpp, corebridge_prov.cpp,
	 * corebridge_manual.cpp, corebridge_signin.cpp,
	 * corebridge_migrate.cpp, corebridge_suggest.cpp). */
	void applyMode();
	void startProvisioning();
	void onProv(const QString &name, const QJsonObject &ev);
	void addManualAccount();
	void onIamState(const QJsonObject &state);
	void migrateLocalSettings();
	void migrateLocalDnd();
	Q_INVOKABLE void loadSuggestions();

	/* Calls, lines and audio devices. */
	void onCallState(QJsonObject ev);
	void refreshCalls();
	void updateRinging();
	// Depends on an argument, so it can't be a property, and a binding that calls it isn't
	// refreshed by itself. A screen has to ask again when callStatsChanged() brings the same call.
	Q_INVOKABLE QVariantList callStats(const QString &call) const;
	void onAccountState(const QJsonObject &ev);
	void updateRegistration();
	static QString numberOf(const QString &text);
	void onVoicemail(const QJsonObject &ev);
	void onDndState(const QJsonObject &state);
	void addHeldBack(const QJsonObject &ev);
	void setKeys(const QJsonObject &keys);
	void onAudioDevice(const QJsonObject &ev);
	Q_INVOKABLE void refreshAudioDevices();

	/* People, records and messages. */
	void loadContacts();
	void loadHistory();
	void migrateLocalContacts();
	void onContacts(const QJsonObject &snapshot);
	void onDirectory(const QJsonObject &ev);
	void onSmsFound(const QJsonObject &ev);
	void placesArrived(bool all);
	void refreshChat();
	void refreshSms();
	void refreshMemo();
	void refreshSpam();
	void refreshCallLog();
	Q_INVOKABLE void setChatVisible(bool visible);
	Q_INVOKABLE QString noticeText(const QVariant &text) const;
	Q_INVOKABLE QString chatName(const QString &address) const;
	Q_INVOKABLE QString displayFor(const QString &peer,
				       const QString &peerName) const;
	QString lookupName(const QString &number) const;
	void saveHistory();

	/* Property getters. */
	bool ready() const { return ready_; }
	QString mode() const { return mode_; }
	QString provState() const { return provState_; }
	// Has no field of its own in view of its property, which notifies with provChanged(). The
	// answer must rest on state covered by that signal, or the screen keeps an outdated one.
	bool canReportAudio() const;
	QString provNotice() const { return provNotice_; }
	QString provUrl() const { return provUrl_; }
	QString deviceId() const { return deviceId_; }
	// Returns a copy that shares its data until one side is changed, so reading is cheap. Changing
	// the returned map leaves settings_ as it is.
	QVariantMap settings() const { return settings_; }
	QVariantMap audioDevices() const { return audioDevices_; }
	QVariantMap mic() const { return mic_; }
	bool dnd() const { return dnd_; }
	QString dndMode() const { return dndMode_; }
	qlonglong dndUntil() const { return dndUntil_; }
	// The property is a list while forwards_ is a map, so this can't simply return the member as
	// its neighbours do.
	QVariantList forwards() const;
	QVariantList keys() const { return keys_; }
	bool keysPlaced() const { return keysPlaced_; }
	QVariantList suggestions() const { return suggestions_; }
	QVariantMap callElsewhere() const { return callElsewhere_; }
	bool ringtoneEnabled() const { return ringtoneEnabled_; }
	QString directoryName() const { return directoryName_; }
	QString registration() const { return registration_; }
	QString backupRegistration() const { return backupRegistration_; }
	QString appVersion() const;
	// The property notifies with registrationChanged(), so a change in what this answers has to
	// come with that signal.
	bool lineOk() const;
	int missedCalls() const { return missedCalls_; }
	int voicemailNew() const;
	int voicemailOld() const;
	// True from the first entry on, whatever its numbers, so a screen can tell "no messages" from
	// "nothing reported yet".
	bool voicemailKnown() const { return !voicemailCounts_.isEmpty(); }
	QString language() const { return language_; }
	QString languageMode() const { return languageMode_; }
	bool languageLocked() const;
	// Points at a member: the receiver must not delete it, and it is valid as long as the bridge.
	// The address stays the same for that time, which is what allows the property to be CONSTANT.
	JsonListModel *calls() { return &calls_; }
	JsonListModel *accounts() { return &accounts_; }
	JsonListModel *contacts() { return &contacts_; }
	// Unlike the other models, this property isn't CONSTANT. Bindings fetch the pointer again on
	// historySourceChanged(), which also covers callLogEnabled, so a switch to another model has
	// to emit it.
	JsonListModel *history();
	bool callLogEnabled() const { return callLogEnabled_; }
	JsonListModel *conversations() { return &conversations_; }
	JsonListModel *chatMessages() { return &chatMessages_; }
	JsonListModel *smsFound() { return &smsFound_; }
	QString chatOpen() const { return chatOpen_; }
	QVariantList agents() const { return agents_; }
	QVariantMap memo() const { return memo_; }
	QString memoPlaying() const { return memoPlaying_; }
	QString memoVoices() const { return memoVoices_; }
	QVariantList notices() const { return notices_; }
	int noticesUnread() const { return noticesUnread_; }
	// A number for bindings to depend on. QML doesn't track what an invokable method reads, so a
	// binding that calls one can read this too and is evaluated again when spamChanged() is
	// emitted. placesRevision() offers the same with placesChanged().
	int spamRevision() const { return spamRevision_; }
	int placesRevision() const { return placesRevision_; }
	QString confMode() const { return confMode_; }
	QString confRoomCall() const { return confRoomCall_; }
	QVariantList confParticipants() const { return confParticipants_; }
	bool iamKnown() const { return iamKnown_; }
	bool iamSignedIn() const { return iamSignedIn_; }
	bool iamPending() const { return iamPending_; }
	QString iamEmail() const { return iamEmail_; }
	bool smsEnabled() const { return smsEnabled_; }
	QVariantList smsBoxes() const { return smsBoxes_; }

signals:
	void readyChanged();
	void modeChanged();
	// Shared by provState, canReportAudio, provNotice and deviceId, so one emission makes bindings
	// read all four again.
	void provChanged();
	void settingsChanged();
	void audioDevicesChanged();
	void micChanged();
	void dndChanged();
	void keysChanged();
	void forwardChanged();
	void ringtoneEnabledChanged();
	void directoryChanged();
	void registrationChanged();
	void suggestionsChanged();
	void suggestionSent(bool ok, const QString &ref, const QString &error);
	void callElsewhereChanged();
	void incomingCall(const QString &call);
	// The event travels as a QVariantMap because QML reads that like a plain object, with the
	// fields as properties.
	void coreEvent(const QString &name, const QVariantMap &ev);
	void callStatsChanged(const QString &call);
	void notice(const QString &text);
	void updateCheckRequested(const QString &reason);
	// Carries the new value itself, as inCall_ has neither a getter nor a property to read it
	// from.
	void inCallChanged(bool inCall);
	void languageChanged();
	void missedCallsChanged();
	void voicemailChanged();
	void voicemailArrived(int newMessages);
	void chatChanged();
	void confChanged();
	void agentsChanged();
	void memoChanged();
	void historySourceChanged();
	void memoPlayingChanged();
	void spamChanged();
	void placesChanged();
	void noticesChanged();
	void noticeArrived(const QString &title, const QString &text);
	void noticeAnswered(const QString &id, bool ok);
	void chatOpenChanged();
	void iamChanged();
	void smsChanged();
	void chatArrived(const QString &from, const QString &body);

private:
	/* Event hub helpers (corebridge_events.cpp, corebridge_hubtexts.cpp). */
	void deliverReply(const QJsonObject &reply);
	void routeFirst(const QString &name, const QJsonObject &ev);
	void routeSecond(const QString &name, const QJsonObject &ev);
	void logEvent(const QString &name, const QJsonObject &ev,
		      const QByteArray &raw);
	void onConferenceChanged(const QJsonObject &ev);
	void onMessage(const QString &name, const QJsonObject &ev);
	void onDialogState(const QJsonObject &ev);
	QString hubNotice(const QString &name, const QJsonObject &ev) const;
	void showNotice(const QString &text);
	void onCoreReady();
	void replaceSettings(const QJsonObject &settings);
	void onNetworkChanged(const QString &reason);
	QJsonObject startOptions() const;
	void rebuildConversations();

	/* Watcher first: the destructor stops the core while it still
	 * stands, and it goes last. */
	NetWatch netWatch_;
	bool coreRunning_ = false;

	/* State shown to the screens. */
	bool ready_ = false;
	// Empty at first, unlike provState_, dndMode_, registration_ and confMode_, which start with a
	// word that readers can compare before a first report.
	QString mode_;
	QString provState_ = QStringLiteral("off");
	QString provNotice_;
	QString provUrl_;
	QString deviceId_;
	QVariantMap settings_;
	QVariantMap audioDevices_;
	QVariantMap mic_;
	bool dnd_ = false;
	QString dndMode_ = QStringLiteral("off");
	qlonglong dndUntil_ = 0;
	// Sorted by key as text, which gives a fixed order but not a numeric one: "10" comes before
	// "2".
	QMap<QString, QVariantMap> forwards_;
	// Both this and keysPlaced_ are told by keysChanged(), so they have to be set before it is
	// emitted.
	QVariantList keys_;
	bool keysPlaced_ = false;
	QVariantList suggestions_;
	QVariantMap callElsewhere_;
	bool ringtoneEnabled_ = true;
	QString directoryName_;
	QString registration_ = QStringLiteral("none");
	QString backupRegistration_ = QStringLiteral("none");
	int missedCalls_ = 0;
	QMap<QString, QJsonObject> voicemailCounts_;
	QString language_;
	QString languageMode_;
	bool callLogEnabled_ = false;
	QString chatOpen_;
	bool chatVisible_ = false;
	QVariantList agents_;
	QVariantMap memo_;
	QString memoPlaying_;
	QString memoVoices_ = QStringLiteral("both");
	QVariantList notices_;
	int noticesUnread_ = 0;
	int spamRevision_ = 0;
	int placesRevision_ = 0;
	QString confMode_ = QStringLiteral("local");
	QString confRoomCall_;
	QVariantList confParticipants_;
	bool iamKnown_ = false;
	bool iamSignedIn_ = false;
	bool iamPending_ = false;
	QString iamEmail_;
	bool smsEnabled_ = false;
	QVariantList smsBoxes_;
	int callLogWindow_ = 100;

	/* State of the bridge itself. */
	QHash<QString, QVariantList> callStats_;
	bool inCall_ = false;
	bool ringtonePlaying_ = false;
	bool waitTonePlaying_ = false;
	QString ringtonePath_;
	QString appliedLogLevel_ = QStringLiteral("info");
	bool sipTraceOn_ = false;
	QVariantMap legacyLocal_;
	bool legacyDnd_ = false;
	QList<QJsonObject> contactRows_;
	QList<QJsonObject> directoryRows_;
	QHash<QString, QString> nameIndex_;
	QList<QJsonObject> chatRows_;
	QList<QJsonObject> smsRows_;

	// QSettings writes to disk with a delay, from the event loop and when destroyed, so a value
	// stored just before a crash can be lost.
	QSettings prefs_;

	int commandCounter_ = 0;
	// What a callback captured lives as long as its entry here, so an entry left behind keeps it
	// alive. A plain pointer or reference captured must still be good when the reply comes.
	QHash<int, ReplyFn> replyCallbacks_;
	// Kept apart from the C++ callbacks because a QJSValue belongs to a script engine and can be
	// called only while that engine lives.
	QHash<int, QJSValue> scriptCallbacks_;

	JsonListModel calls_;
	JsonListModel accounts_;
	JsonListModel contacts_;
	// Neither this model nor callLog_ has a property of its own, unlike the other list models; the
	// screens see a single history property.
	JsonListModel localHistory_;
	JsonListModel callLog_;
	JsonListModel conversations_;
	JsonListModel chatMessages_;
	JsonListModel smsFound_;

	// Members are destroyed in reverse order, so the log file closes before the models, the
	// callbacks and netWatch_ go. Their destructors must not lead to a log line.
	QFile logFile_;
	qint64 logLimit_ = 0;
	// The application keeps only a pointer to an installed translator, so it has to stay alive
	// while its texts are in use; a local in applyLanguage() would be gone on return. Its
	// destructor uninstalls it.
	QTranslator translator_;
};
