// The interface's facade over the core, as the screens see it: it starts
// and stops the core, and each member of its surface is a one-line forward
// to the object of its area (app/<area>/, built on the link of
// corelink.h), whose signals it relays. It keeps only what is the
// bridge's own: the core's life, the transport, the event relay to other
// interface objects, the language, the interface settings and log, and the
// test hooks. The forwards live in corebridge_<area>.cpp beside it.
#pragma once

#include "catalogues.h"
#include "corebridge_reader.h"
#include "eventparser.h"
#include "jsonlistmodel.h"
#include "netwatch.h"
#include "settingvalue.h"
#include "transport.h"

#include <QJSValue>
#include <QJsonObject>
#include <QLocale>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

struct Areas;
class QQmlContext;

class CoreBridge : public QObject
{
	Q_OBJECT
	Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
	/* Why the core could not start, in words, while the program waits
	 * to try again; empty once it runs or before it was tried. */
	Q_PROPERTY(QString startProblem READ startProblem NOTIFY startProblemChanged)
	Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
	Q_PROPERTY(QString provState READ provState NOTIFY provChanged)
	Q_PROPERTY(bool canReportAudio READ canReportAudio NOTIFY provChanged)
	Q_PROPERTY(QString pairingCode READ pairingCode NOTIFY provChanged)
	Q_PROPERTY(qlonglong pairingExpiresAt READ pairingExpiresAt NOTIFY provChanged)
	Q_PROPERTY(qlonglong pairingExpiresMono READ pairingExpiresMono NOTIFY provChanged)
	Q_PROPERTY(bool pairingSignin READ pairingSignin NOTIFY provChanged)
	Q_PROPERTY(QString codeTilesMode READ codeTilesMode WRITE setCodeTilesMode NOTIFY codeTilesModeChanged)
	Q_PROPERTY(QString provNotice READ provNotice NOTIFY provChanged)
	Q_PROPERTY(QString provUrl READ provUrl CONSTANT)
	Q_PROPERTY(QString deviceId READ deviceId NOTIFY provChanged)
	Q_PROPERTY(QVariantMap settings READ settings NOTIFY settingsChanged)
	Q_PROPERTY(QVariantMap audioDevices READ audioDevices NOTIFY audioDevicesChanged)
	Q_PROPERTY(QVariantMap mic READ mic NOTIFY micChanged)
	Q_PROPERTY(bool dnd READ dnd WRITE setDnd NOTIFY dndChanged)
	Q_PROPERTY(QString dndMode READ dndMode NOTIFY dndChanged)
	Q_PROPERTY(qlonglong dndUntil READ dndUntil NOTIFY dndChanged)
	Q_PROPERTY(QVariantList forwards READ forwards NOTIFY forwardChanged)
	Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)
	Q_PROPERTY(QVariantList keys READ keys NOTIFY keysChanged)
	Q_PROPERTY(bool keysPlaced READ keysPlaced NOTIFY keysChanged)
	Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY suggestionsChanged)
	Q_PROPERTY(QVariantMap callElsewhere READ callElsewhere NOTIFY callElsewhereChanged)
	Q_PROPERTY(QString defaultLine READ defaultLine WRITE setDefaultLine NOTIFY defaultLineChanged)
	Q_PROPERTY(bool defaultLineLocked READ defaultLineLocked NOTIFY defaultLineChanged)
	Q_PROPERTY(bool ringtoneEnabled READ ringtoneEnabled WRITE setRingtoneEnabled NOTIFY ringtoneEnabledChanged)
	Q_PROPERTY(QString directoryName READ directoryName NOTIFY directoryChanged)
	Q_PROPERTY(QString contactsFault READ contactsFault NOTIFY contactsFaultChanged)
	Q_PROPERTY(QString registration READ registration NOTIFY registrationChanged)
	Q_PROPERTY(QString backupRegistration READ backupRegistration NOTIFY registrationChanged)
	Q_PROPERTY(QVariantMap manualAccount READ manualAccount NOTIFY modeChanged)
	Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
	Q_PROPERTY(QString lineStatus READ lineStatus NOTIFY registrationChanged)
	Q_PROPERTY(bool lineOk READ lineOk NOTIFY registrationChanged)
	Q_PROPERTY(int missedCalls READ missedCalls NOTIFY missedCallsChanged)
	Q_PROPERTY(int voicemailNew READ voicemailNew NOTIFY voicemailChanged)
	Q_PROPERTY(int voicemailOld READ voicemailOld NOTIFY voicemailChanged)
	Q_PROPERTY(bool voicemailKnown READ voicemailKnown NOTIFY voicemailChanged)
	Q_PROPERTY(QString language READ language NOTIFY languageChanged)
	Q_PROPERTY(QString languageMode READ languageMode WRITE setLanguageMode NOTIFY languageChanged)
	Q_PROPERTY(bool languageLocked READ languageLocked NOTIFY languageChanged)
	Q_PROPERTY(JsonListModel * calls READ calls CONSTANT)
	Q_PROPERTY(JsonListModel * accounts READ accounts CONSTANT)
	Q_PROPERTY(JsonListModel * contacts READ contacts CONSTANT)
	Q_PROPERTY(JsonListModel * history READ history NOTIFY historySourceChanged)
	Q_PROPERTY(bool callLogEnabled READ callLogEnabled NOTIFY historySourceChanged)
	Q_PROPERTY(bool callLogOlder READ callLogOlder NOTIFY historySourceChanged)
	Q_PROPERTY(bool chatEnabled READ chatEnabled NOTIFY chatChanged)
	Q_PROPERTY(bool chatFiles READ chatFiles NOTIFY chatChanged)
	Q_PROPERTY(int chatUnread READ chatUnread NOTIFY chatChanged)
	Q_PROPERTY(JsonListModel * conversations READ conversations CONSTANT)
	Q_PROPERTY(JsonListModel * chatMessages READ chatMessages CONSTANT)
	Q_PROPERTY(QString messageSearch READ messageSearch WRITE setMessageSearch NOTIFY messageSearchChanged)
	Q_PROPERTY(JsonListModel * smsFound READ smsFound CONSTANT)
	Q_PROPERTY(bool smsSearching READ smsSearching NOTIFY messageSearchChanged)
	/* Why the texts could not be searched; empty when they could. */
	Q_PROPERTY(QString smsSearchProblem READ smsSearchProblem NOTIFY messageSearchChanged)
	Q_PROPERTY(QString chatOpen READ chatOpen NOTIFY chatOpenChanged)
	Q_PROPERTY(QString chatOpenName READ chatOpenName NOTIFY chatOpenChanged)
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
	Q_PROPERTY(QVariantList chatMine READ chatMine NOTIFY chatChanged)
	Q_PROPERTY(QVariantList chatPartners READ chatPartners NOTIFY chatChanged)
	Q_PROPERTY(QString chatFilter READ chatFilter WRITE setChatFilter NOTIFY chatChanged)
	Q_PROPERTY(QString chatOpenAs READ chatOpenAs NOTIFY chatOpenChanged)
	Q_PROPERTY(bool iamKnown READ iamKnown NOTIFY iamChanged)
	Q_PROPERTY(bool iamSignedIn READ iamSignedIn NOTIFY iamChanged)
	Q_PROPERTY(bool iamPending READ iamPending NOTIFY iamChanged)
	Q_PROPERTY(QString iamEmail READ iamEmail NOTIFY iamChanged)
	/* The service ended the account's session (SignIn::sessionEnded). */
	Q_PROPERTY(bool iamSessionEnded READ iamSessionEnded NOTIFY iamChanged)
	Q_PROPERTY(QString signinState READ signinState NOTIFY signinChanged)
	Q_PROPERTY(QVariantList signinSoftphones READ signinSoftphones NOTIFY signinChanged)
	Q_PROPERTY(QString signinError READ signinError NOTIFY signinChanged)
	/* The account's sign-in address while no browser took it. */
	Q_PROPERTY(QString signinLink READ signinLink NOTIFY signinChanged)
	/* The last address given to openLink that no browser took. */
	Q_PROPERTY(QString unopenedLink READ unopenedLink NOTIFY unopenedLinkChanged)
	Q_PROPERTY(bool smsEnabled READ smsEnabled NOTIFY smsChanged)
	Q_PROPERTY(QVariantList smsBoxes READ smsBoxes NOTIFY smsChanged)
	Q_PROPERTY(bool chatOpenSms READ chatOpenSms NOTIFY chatOpenChanged)
	Q_PROPERTY(QString smsShown READ smsShown WRITE setSmsShown NOTIFY smsChanged)
	Q_PROPERTY(QString chatOpenFrom READ chatOpenFrom NOTIFY chatOpenChanged)
	Q_PROPERTY(QVariantMap syncState READ syncState NOTIFY syncStateChanged)
	Q_PROPERTY(QVariantMap chatDraft READ chatDraft NOTIFY chatDraftChanged)
	Q_PROPERTY(bool chatPreparing READ chatPreparing NOTIFY chatPreparingChanged)
	/* A screen reader reads the window (corebridge_reader.h). */
	Q_PROPERTY(bool screenReader READ screenReader NOTIFY screenReaderChanged)

public:
	using ReplyFn = CoreLink::Reply;

	explicit CoreBridge(QObject *parent = nullptr);
	~CoreBridge() override;

	/* What the screens call, in the order the screens see it. */
	/* Transport, settings, provisioning, sign-in, suggestions, texts and test hooks. */
	Q_INVOKABLE int command(const QString &cmd, const QVariantMap &args = QVariantMap(), const QJSValue &cb = QJSValue());
	Q_INVOKABLE void setSetting(const QString &key, const QVariant &value);
	Q_INVOKABLE QVariant setting(const QString &key, const QVariant &fallback = QVariant()) const;
	Q_INVOKABLE bool settingLocked(const QString &key) const;
	/* The setting as an object whose value and lock notify for key
	 * alone (settingvalue.h); one per key, kept by the bridge. */
	Q_INVOKABLE SettingValue *settingValue(const QString &key);
	Q_INVOKABLE void resetSetting(const QString &key);
	Q_INVOKABLE QVariant pref(const QString &key, const QVariant &fallback = QVariant()) const;
	Q_INVOKABLE void setPref(const QString &key, const QVariant &value);
	Q_INVOKABLE void chooseManaged();
	Q_INVOKABLE void enrollToken(const QString &token);
	Q_INVOKABLE void resetProvisioning();
	Q_INVOKABLE void syncProvisioning();
	Q_INVOKABLE void saveManualAccount(const QVariantMap &acc);
	Q_INVOKABLE void leaveSetup();
	Q_INVOKABLE void iamLogin();
	Q_INVOKABLE void signinStart();
	Q_INVOKABLE void signinEnroll(const QString &endpointId);
	Q_INVOKABLE void signinCancel();
	Q_INVOKABLE void iamLogout();
	Q_INVOKABLE void sendSuggestion(const QString &kind, const QString &title, const QString &body);
	Q_INVOKABLE void loadSuggestions();
	Q_INVOKABLE QString dataDir() const;
	/* The user's home folder, where the file dialogs open by default. */
	Q_INVOKABLE QUrl homeFolder() const;
	Q_INVOKABLE QString formatDay(double epochSec, const QString &lang = QString()) const;
	Q_INVOKABLE QString formatTime(double epochSec, const QString &lang = QString()) const;
	Q_INVOKABLE QString formatWhen(double epochSec, const QString &lang = QString()) const;
	Q_INVOKABLE QString formatUntil(double epochSec, const QString &lang = QString()) const;
	/* A moment in a list as TimeTexts::moment writes it: the time of
	 * day for a time of today, else the day and the time of day (or
	 * always, withDate, the short date and the time of day). */
	Q_INVOKABLE QString formatMoment(double epochSec, bool withDate = false,
					 const QString &lang = QString()) const;
	Q_INVOKABLE QString formatDuration(int seconds, const QString &lang = QString()) const;
	/* The time of day at that minute after midnight. */
	Q_INVOKABLE QString formatClock(int minuteOfDay) const;
	/* Now on the monotonic clock (monoclock.h), in ms: what running
	 * times are counted on, since the wall clock may be set meanwhile. */
	Q_INVOKABLE double monotonicMs() const;
	/* Text from the network, isolated so that it can't reorder the
	 * text around it (isolate.h). */
	Q_INVOKABLE QString isolated(const QString &text) const;
	/* The text's characters as a reader counts them (graphemes.h). */
	Q_INVOKABLE QStringList graphemes(const QString &text) const;
	Q_INVOKABLE QString endReason(int code, const QString &reason, const QString &lang = QString()) const;
	Q_INVOKABLE QString registrationReason(const QString &reason, const QString &lang = QString()) const;
	Q_INVOKABLE void copyText(const QString &text);
	Q_INVOKABLE QString clipboardText() const;
	/* Opens the address in the system's browser (linkopener.h). */
	Q_INVOKABLE void openLink(const QString &url);
	/* The automation of the program's tests, when plugged in
	 * (bridgetesthooks.h): a probe report, whether reports are written,
	 * the files that "attach" takes without asking. */
	Q_INVOKABLE void probe(const QString &tag, const QVariantMap &data);
	Q_INVOKABLE bool probing() const;
	Q_INVOKABLE QStringList testAttach() const;
	/* Calls, lines, keys, forwarding, agents and audio devices. */
	Q_INVOKABLE void pressKey(int slot, const QString &call = QString());
	Q_INVOKABLE QString answeredCall() const;
	Q_INVOKABLE QString lineName(const QString &account) const;
	Q_INVOKABLE void setForward(const QString &account, const QString &mode, const QString &to, bool confirm);
	Q_INVOKABLE void callVoicemail(const QString &account = QString());
	Q_INVOKABLE void callBackFrom(const QString &call, const QString &number);
	Q_INVOKABLE void dial(const QString &target, const QString &account = QString(), const QString &callerId = QString());
	Q_INVOKABLE void dialWith(const QString &to, const QString &account, const QString &callerId);
	Q_INVOKABLE QString lineForNumber(const QString &number) const;
	Q_INVOKABLE bool ownNumber(const QString &number) const;
	Q_INVOKABLE void answer(const QString &call);
	Q_INVOKABLE void decline(const QString &call);
	Q_INVOKABLE void hangup(const QString &call);
	Q_INVOKABLE void setHold(const QString &call, bool hold);
	Q_INVOKABLE void setMute(const QString &call, bool mute);
	Q_INVOKABLE void unmuteMic();
	Q_INVOKABLE void sendDtmf(const QString &call, const QString &digits);
	Q_INVOKABLE void transfer(const QString &call, const QString &to);
	Q_INVOKABLE void reportAudio(const QString &call);
	Q_INVOKABLE bool audioReported(const QString &call) const;
	Q_INVOKABLE void mergeCalls();
	Q_INVOKABLE void splitCall(const QString &call);
	Q_INVOKABLE void addToConference(const QString &call);
	Q_INVOKABLE void endConference();
	Q_INVOKABLE void removeParticipant(const QString &id);
	Q_INVOKABLE void setAgentStatus(const QString &agent, const QString &status);
	Q_INVOKABLE QString ringingCall() const;
	Q_INVOKABLE void takeCallHere(const QString &account = QString());
	Q_INVOKABLE void featureCode(const QString &code);
	Q_INVOKABLE void useAudioDevice(const QVariantMap &dev, bool always);
	Q_INVOKABLE void skipAudioDevice(const QVariantMap &dev, bool always);
	Q_INVOKABLE void forgetAudioDevices();
	Q_INVOKABLE void refreshAudioDevices();
	Q_INVOKABLE void selectAudio(const QString &kind, const QString &driver, const QString &name);
	Q_INVOKABLE void keyTone(const QString &key, const QString &level = QString());
	Q_INVOKABLE QVariantList callStats(const QString &call) const;
	/* People, records and messages. */
	Q_INVOKABLE void watchContact(const QString &contactId, const QString &phoneId, bool watch);
	Q_INVOKABLE void clearMissedCalls();
	Q_INVOKABLE void openChat(const QString &conversation);
	Q_INVOKABLE void openChatWith(const QString &extension);
	Q_INVOKABLE void openChatWithAddress(const QString &address);
	Q_INVOKABLE void closeChat();
	Q_INVOKABLE void openSmsWith(const QString &number, const QString &from = QString());
	Q_INVOKABLE QString prettyNumber(const QString &number) const;
	Q_INVOKABLE QVariantMap chatPeerDetails() const;
	Q_INVOKABLE void openSearchHit(const QString &conversation, const QString &id);
	/* The open conversation's thread is at its top or its end
	 * (Conversations::threadAt). */
	Q_INVOKABLE void chatThreadAt(bool atTop, bool atEnd, bool moved);
	Q_INVOKABLE int smsUnreadOf(const QString &did) const;
	Q_INVOKABLE void smsMarkAllRead();
	Q_INVOKABLE void smsChooseFrom(const QString &did);
	Q_INVOKABLE void sendChat(const QString &body, const QVariantList &files = QVariantList());
	Q_INVOKABLE QString formatSize(double bytes) const;
	Q_INVOKABLE QUrl attachmentUrl(const QString &url, const QString &path) const;
	/* Whether a message's picture loads by itself when it shows: the
	 * user's own file, or the service's over HTTPS; any other waits for
	 * the user's click. */
	Q_INVOKABLE bool pictureLoads(const QString &url, const QString &path) const;
	/* The user asked for the picture at link (a click): it loads, and
	 * follows its redirects. */
	Q_INVOKABLE void askForPicture(const QUrl &link);
	/* Whether the last load of link stopped at a redirect to where a
	 * picture waits for the user's click. */
	Q_INVOKABLE bool pictureHeld(const QUrl &link) const;
	Q_INVOKABLE void openAttachment(const QString &url, const QString &path);
	/* Why a message's picture did not load, in a few words. */
	Q_INVOKABLE QString pictureProblem(const QUrl &link) const;
	/* Sends a text that could not go once more (Composer::resend). */
	Q_INVOKABLE void resendText(const QString &message);
	Q_INVOKABLE void editChat(const QString &message, const QString &body);
	Q_INVOKABLE void deleteChat(const QString &message);
	Q_INVOKABLE void setChatVisible(bool visible);
	/* A minute turned while the messages page shows: the times of its
	 * conversations, messages and search hits ("3 min ago") follow. */
	Q_INVOKABLE void chatClockTurned();
	Q_INVOKABLE QString chatName(const QString &address) const;
	Q_INVOKABLE QString displayFor(const QString &peer, const QString &peerName) const;
	Q_INVOKABLE QString noticeText(const QVariant &text) const;
	Q_INVOKABLE void syncNotices();
	Q_INVOKABLE void readNotice(const QString &id, int seq);
	Q_INVOKABLE void answerNotice(const QString &id, const QString &text);
	Q_INVOKABLE void declineNoticeLogs(const QString &id);
	Q_INVOKABLE void saveContact(const QVariantMap &contact);
	Q_INVOKABLE void deleteContact(const QString &id);
	Q_INVOKABLE void setFavorite(const QString &id, bool favorite);
	Q_INVOKABLE void clearHistory();
	Q_INVOKABLE void callLogMore();
	Q_INVOKABLE QString pastedNumber(const QString &text) const;
	Q_INVOKABLE bool memoUnknown(const QString &number) const;
	Q_INVOKABLE QVariantMap person(const QString &number) const;
	/* The person record of a contact row (by its id), also of one
	 * without a number (PersonRecords::ofContact). */
	Q_INVOKABLE QVariantMap contactPerson(const QString &contactId) const;
	Q_INVOKABLE QVariantMap newContact(const QString &number, const QString &name = QString()) const;
	Q_INVOKABLE QVariantMap contactFor(const QString &number) const;
	Q_INVOKABLE QVariantMap memoClipOfCall(const QString &historyId) const;
	Q_INVOKABLE QVariantMap memoClipFor(const QString &number) const;
	Q_INVOKABLE QString memoNoteFor(const QString &number) const;
	Q_INVOKABLE void setMemoNote(const QString &number, const QString &text);
	Q_INVOKABLE void playMemo(const QString &clip, const QString &voices);
	Q_INVOKABLE void stopMemo();
	Q_INVOKABLE void deleteMemo(const QString &clip);
	Q_INVOKABLE QStringList memoToSave() const;
	Q_INVOKABLE void memoDismiss(const QString &number);
	Q_INVOKABLE QString spamOf(const QString &number) const;
	Q_INVOKABLE QString placeOf(const QString &number);
	Q_INVOKABLE bool spamReportable(const QString &number) const;
	Q_INVOKABLE void markSpam(const QString &number, const QString &note, const QString &clip);
	Q_INVOKABLE void unmarkSpam(const QString &number);
	Q_INVOKABLE void deleteHistory(const QString &id);
	Q_INVOKABLE bool hasContact(const QString &number) const;
	Q_INVOKABLE QVariantList searchContacts(const QString &query, int max = 0) const;
	Q_INVOKABLE bool contactMatches(const QVariantMap &row, const QString &query) const;
	Q_INVOKABLE QString normalizeNumber(const QString &text) const;
	Q_INVOKABLE QUrl attachFolder() const;
	Q_INVOKABLE QStringList attachableFiles(const QVariantList &urls);
	/* What the user is writing, kept across a refused send and a restart. */
	Q_INVOKABLE void saveChatDraft(const QString &text, const QStringList &files);
	QVariantMap chatDraft() const;
	bool chatPreparing() const;
	bool screenReader() const;

	/* Core life (corebridge_core.cpp). */
	bool start();
	void stop();
	static void eventHandler(const char *json, void *arg);
	QString languageTag() const;
	NetWatch &netWatch() { return netWatch_; }

	/* Commands and the interface log, through the link that the areas
	 * hold. */
	int send(const QString &cmd, const QJsonObject &args = {},
		 ReplyFn reply = {})
	{
		return link_.send(cmd, args, std::move(reply));
	}
	void log(const QString &level, const QString &text) { link_.log(level, text); }
	/* The link itself, for the program's desktop objects. */
	CoreLink &link() { return link_; }
	/* Gives the context's engine this bridge as "Core" and every area
	 * object the screens reach on their own (screenobjects.cpp); they are
	 * also context properties, where C++ finds them by name. */
	void exposeAreas(QQmlContext &context);
	static QString redact(const QString &text) { return LogFile::redact(text); }

	/* Every event from the core, read, with its text, on the interface
	 * thread (corebridge_events.cpp). */
	void onEvent(const QJsonObject &ev, const QByteArray &json);

	/* Settings (corebridge_settings.cpp). */
	/* changed runs when the core gives one of keys another value or
	 * lock, or refuses to change one of them (settingswatch.h), as long
	 * as context lives. */
	void watchSettings(const QStringList &keys, const QObject *context,
			   CoreLink::Watch changed);

	/* Language (corebridge_language.cpp). */
	/* "en" for an English locale, and for a C or POSIX one, which names
	 * no language; "fr" for any other. */
	static QString systemLanguage(const QLocale &system = QLocale::system());
	static QString chooseLanguage(const QVariantMap &storeEntry,
				      const QString &mode,
				      const QString &system);
	QString effectiveLanguage() const;
	void initLanguage();
	void setLanguageMode(const QString &mode);
	void applyLanguage();
	QLocale locale() const;

	/* The lines of an "account.list" reply (corebridge_calls.cpp). */
	void rebuildLines(const QJsonObject &reply);
	/* A number or sip:/tel: address given to the program: dialled once
	 * a line is registered. */
	void handleUri(const QString &uri);

	/* Property getters, in the order of the properties. */
	bool ready() const { return ready_; }
	QString startProblem() const;
	QString mode() const;
	QString provState() const;
	bool canReportAudio() const;
	QString pairingCode() const;
	qlonglong pairingExpiresAt() const;
	qlonglong pairingExpiresMono() const;
	bool pairingSignin() const;
	QString codeTilesMode() const;
	void setCodeTilesMode(const QString &mode);
	QString provNotice() const;
	QString provUrl() const;
	QString deviceId() const;
	QVariantMap settings() const { return link_.settings(); }
	QVariantMap audioDevices() const;
	QVariantMap mic() const;
	bool dnd() const;
	void setDnd(bool on);
	QString dndMode() const;
	qlonglong dndUntil() const;
	QVariantList forwards() const;
	QVariantList lines() const;
	QVariantList keys() const;
	bool keysPlaced() const;
	QVariantList suggestions() const;
	QVariantMap callElsewhere() const;
	QString defaultLine() const;
	void setDefaultLine(const QString &account);
	bool defaultLineLocked() const;
	bool ringtoneEnabled() const;
	void setRingtoneEnabled(bool on);
	QString directoryName() const;
	QString contactsFault() const;
	QString registration() const;
	QString backupRegistration() const;
	QVariantMap manualAccount() const;
	QString appVersion() const;
	QString lineStatus() const;
	bool lineOk() const;
	int missedCalls() const;
	int voicemailNew() const;
	int voicemailOld() const;
	bool voicemailKnown() const;
	QString language() const { return language_; }
	QString languageMode() const { return languageMode_; }
	bool languageLocked() const;
	JsonListModel *calls();
	JsonListModel *accounts();
	JsonListModel *contacts();
	JsonListModel *history();
	bool callLogEnabled() const;
	bool callLogOlder() const;
	bool chatEnabled() const;
	bool chatFiles() const;
	int chatUnread() const;
	JsonListModel *conversations();
	JsonListModel *chatMessages();
	QString messageSearch() const;
	void setMessageSearch(const QString &text);
	JsonListModel *smsFound();
	bool smsSearching() const;
	QString smsSearchProblem() const;
	QString chatOpen() const;
	QString chatOpenName() const;
	QVariantList agents() const;
	QVariantMap memo() const;
	QString memoPlaying() const;
	QString memoVoices() const;
	QVariantList notices() const;
	int noticesUnread() const;
	int spamRevision() const;
	int placesRevision() const;
	QString confMode() const;
	QString confRoomCall() const;
	QVariantList confParticipants() const;
	QVariantList chatMine() const;
	QVariantList chatPartners() const;
	QString chatFilter() const;
	void setChatFilter(const QString &filter);
	QString chatOpenAs() const;
	bool iamKnown() const;
	bool iamSignedIn() const;
	bool iamPending() const;
	QString iamEmail() const;
	bool iamSessionEnded() const;
	QString signinState() const;
	QVariantList signinSoftphones() const;
	QString signinError() const;
	QString signinLink() const;
	QString unopenedLink() const;
	bool smsEnabled() const;
	QVariantList smsBoxes() const;
	bool chatOpenSms() const;
	QString smsShown() const;
	void setSmsShown(const QString &did);
	QString chatOpenFrom() const;
	QVariantMap syncState() const;

signals:
	void readyChanged();
	void startProblemChanged();
	void modeChanged();
	void provChanged();
	void settingsChanged();
	void audioDevicesChanged();
	void micChanged();
	void dndChanged();
	void keysChanged();
	void lineKeyPressed(const QString &account);
	void forwardChanged();
	void forwardResult(bool ok, const QString &error);
	void ringtoneEnabledChanged();
	void directoryChanged();
	void contactsFaultChanged();
	void registrationChanged();
	void linesChanged();
	void defaultLineChanged();
	void suggestionsChanged();
	void suggestionSent(bool ok, const QString &ref, const QString &error);
	void callElsewhereChanged();
	void incomingCall(const QString &call);
	void coreEvent(const QString &name, const QVariantMap &ev);
	void callStatsChanged(const QString &call);
	void notice(const QString &text);
	void callerIdAsk(const QVariantMap &ask);
	void audioDeviceOffered(const QVariantMap &dev);
	void audioReportsChanged();
	void audioReportReady(const QString &summary);
	void contactSaved(bool ok, const QString &code);
	void raiseRequested();
	void openPageRequested(const QString &page);
	void updateCheckRequested(const QString &reason);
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
	void syncStateChanged();
	void memoPlayingChanged();
	void spamChanged();
	void placesChanged();
	void noticesChanged();
	void noticeArrived(const QString &title, const QString &text);
	void noticeAnswered(const QString &id, bool ok);
	void callEnded(const QVariantMap &row);
	void chatOpenChanged();
	void messageSearchChanged();
	void chatTargetFound(int row, const QString &id);
	void iamChanged();
	void signinChanged();
	void unopenedLinkChanged();
	void codeTilesModeChanged();
	void smsChanged();
	void chatArrived(const QString &from, const QString &body);
	void chatDraftChanged();
	void chatPreparingChanged();
	void screenReaderChanged();
private:
	/* The bridge's own rows of the event table (corebridge_events.cpp). */
	void registerHubEvents();
	/* Each area's signals, relayed by the bridge's own
	 * (corebridge_<area>.cpp). */
	void relayPeople();
	void relayMessages();
	void relaySetup();
	void relayCalls();
	void relayDiagnostics();
	void logEvent(const QString &name, const QJsonObject &ev,
		      const QByteArray &raw);
	/* Starts the flow of the way this computer was set up. */
	void applyMode();
	void onCoreReady();
	void setStartError(int err);
	/* A CA file that the core leaves out is logged and told. */
	void tellUnusableCaFile();
	void replaceSettings(const QJsonObject &settings);
	void onNetworkChanged(const QString &reason);
	QJsonObject startOptions() const;
	/* The one-time move of settings that earlier versions kept in the
	 * interface settings file into the core's (corebridge_migrate.cpp). */
	void migrateLocalSettings();
	void migrateLocalDnd();

	/* Watcher first: the destructor stops the core while it still
	 * stands, and it goes last. */
	NetWatch netWatch_;
	/* The core's events read, and handed to the interface thread. */
	EventParser events_{[this](QJsonObject ev, const QByteArray &text, EventParser::Mark mark) {
				    deliverEvent(std::move(ev), text, mark);
			    },
			    readEvent};
	/* An event's text read, with what the interface would otherwise
	 * work out on its own thread from a long list (on the parser's). */
	static QJsonObject readEvent(const QByteArray &text);
	void deliverEvent(QJsonObject ev, const QByteArray &text, EventParser::Mark mark);

	bool ready_ = false;
	/* The error of the core's last start; 0 once it runs. */
	int startError_ = 0;
	QString language_;
	QString languageMode_;
	QVariantMap legacyLocal_;
	bool legacyDnd_ = false;

	/* Before the areas, which hold it. */
	Transport link_;
	SettingsFile &prefs_ = link_.prefs();
	std::unique_ptr<Areas> areas_;
	ReaderWatch readerWatch_{[this] { emit screenReaderChanged(); }};
	Catalogues catalogues_;
};
