// The visual voicemail of the device's lines, as the screens see it
// ("Voicemail"): the messages of the mailboxes and their playback, the
// greetings of one mailbox with the draft of a new one, and the transfer of
// a call into a colleague's voicemail. It keeps nothing on disk: the core's
// voicemail client does the work and tells the outcome in events, which
// this object mirrors into properties. Interface thread only.
#pragma once

#include "greetinghistory.h"
#include "corelink.h"
#include "voicemailrows.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <functional>

class Activation;
class Calls;
class Dialer;
class Lines;
class VoicemailCounts;

class VoicemailStore : public QObject
{
	Q_OBJECT
	Q_PROPERTY(bool available READ available NOTIFY availableChanged)
	Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
	Q_PROPERTY(int line READ line WRITE setLine NOTIFY lineChanged)
	Q_PROPERTY(JsonListModel *messages READ messages CONSTANT)
	Q_PROPERTY(QString error READ error NOTIFY errorChanged)
	Q_PROPERTY(QString playingId READ playingId NOTIFY playbackChanged)
	Q_PROPERTY(int positionMs READ positionMs NOTIFY playbackChanged)
	Q_PROPERTY(int durationMs READ durationMs NOTIFY playbackChanged)
	Q_PROPERTY(bool paused READ paused NOTIFY playbackChanged)
	Q_PROPERTY(QString endedId READ endedId NOTIFY playbackChanged)
	Q_PROPERTY(QVariantList greetings READ greetings NOTIFY greetingsChanged)
	Q_PROPERTY(QVariant activeSlot READ activeSlot NOTIFY greetingsChanged)
	Q_PROPERTY(bool hasName READ hasName NOTIFY greetingsChanged)
	Q_PROPERTY(int maxSeconds READ maxSeconds NOTIFY greetingsChanged)
	Q_PROPERTY(QString draftState READ draftState NOTIFY draftChanged)
	Q_PROPERTY(int draftMs READ draftMs NOTIFY draftChanged)
	Q_PROPERTY(double draftLevel READ draftLevel NOTIFY draftChanged)
	Q_PROPERTY(QString draftError READ draftError NOTIFY draftChanged)

public:
	/* What the store reads of the other areas: the lines (to call back
	 * from a message's own line), the dialer, the provisioning state
	 * (the first list is asked for once it is active), the lines'
	 * message counters (new voicemail reloads the list; a message heard
	 * or deleted here moves them at once) and the calls (a ringing call
	 * pauses what plays). */
	struct Needs {
		const Lines &lines;
		Dialer &dialer;
		const Activation &activation;
		VoicemailCounts &counts;
		const Calls &calls;
	};

	VoicemailStore(CoreLink &link, Needs needs);

	bool available() const { return available_; }
	bool loading() const { return loading_; }
	int line() const { return line_; }
	void setLine(int line);
	JsonListModel *messages() { return &messages_; }
	const JsonListModel &messageRows() const { return messages_; }
	QString error() const { return error_; }
	QString playingId() const { return playingId_; }
	int positionMs() const { return positionMs_; }
	int durationMs() const { return durationMs_; }
	bool paused() const { return paused_; }
	/* The message whose playback ran to its end, until another playback
	 * starts: its player stays shown, at the end, ready to play again. */
	QString endedId() const { return endedId_; }
	QVariantList greetings() const { return greetings_; }
	QVariant activeSlot() const { return activeSlot_; }
	bool hasName() const { return hasName_; }
	int maxSeconds() const { return maxSeconds_; }
	QString draftState() const { return draftState_; }
	int draftMs() const { return draftMs_; }
	double draftLevel() const { return draftLevel_; }
	QString draftError() const { return draftError_; }

	Q_INVOKABLE void refresh();
	Q_INVOKABLE void play(const QString &id);
	Q_INVOKABLE void seek(int positionMs);
	Q_INVOKABLE void skip(int deltaMs);
	Q_INVOKABLE void stop();
	Q_INVOKABLE void setSaved(const QString &id, bool saved);
	Q_INVOKABLE void setRead(const QString &id, bool read);
	Q_INVOKABLE void remove(const QString &id);
	Q_INVOKABLE void callBack(const QString &number, int line = 0);
	Q_INVOKABLE void loadGreetings();
	Q_INVOKABLE void playGreeting(const QString &slot);
	Q_INVOKABLE void startRecording();
	Q_INVOKABLE void stopRecording();
	Q_INVOKABLE void importFile(const QUrl &file);
	Q_INVOKABLE void playDraft();
	Q_INVOKABLE void discardDraft();
	Q_INVOKABLE void saveDraft(const QString &slot);
	Q_INVOKABLE void setActive(int slot);
	Q_INVOKABLE void deleteGreeting(const QString &slot);
	/* The slot made active again once the active greeting of that slot
	 * is deleted: the one active before it; 0 for the default greeting. */
	Q_INVOKABLE int activeAfterDeleting(int slot) const { return activeOrder_.before(slot); }
	Q_INVOKABLE void transferToVoicemail(const QString &call, const QString &extension);

signals:
	void availableChanged();
	void loadingChanged();
	void lineChanged();
	void errorChanged();
	void playbackChanged();
	void greetingsChanged();
	void draftChanged();
	/* The service has the draft: a saved greeting is listed. */
	void draftSaved();
	void notice(const QString &text);

private:
	/* Sends one voicemail command; a refusal ends a pending list, calls
	 * refused and becomes the error. The mailbox's commands carry the
	 * line shown. */
	void cmd(const QString &name, QJsonObject args = {},
		 std::function<void()> refused = {});
	/* A change of the message that moves the lines' counters (heard, new
	 * again, deleted): they follow it as it is asked for. */
	void changeCounted(const QString &id, const QString &name, const QJsonObject &args,
			   int fresh, int old);
	/* The account of the line whose mailbox holds the message; empty
	 * when no line is known by its number. */
	QString accountOf(const QJsonObject &message) const;
	void setError(const QString &code);
	void setLoading(bool loading, bool signalAlways);

	void onMessages(const QJsonObject &ev);
	void onUpdated(const QJsonObject &ev);
	void onDeleted(const QJsonObject &ev);
	void onPlayback(const QJsonObject &ev);
	void onGreetings(const QJsonObject &ev);
	void restoreActive();
	void onRecording(const QJsonObject &ev);
	void onError(const QJsonObject &ev);
	void provisioningChanged();
	void callRings();

	CoreLink &link_;
	const Lines &lines_;
	VoicemailCounts &counts_;
	Dialer &dialer_;
	const Activation &activation_;

	VoicemailRows messages_;
	bool available_ = false;
	bool loading_ = false;
	int line_ = 0;
	QString error_;
	QString playingId_;
	int positionMs_ = 0;
	int durationMs_ = 0;
	bool paused_ = false;
	QString endedId_;
	/* A message that ran to its end, asked to play again from a point:
	 * where it goes once it plays. */
	struct {
		QString id;
		int fromMs = 0;
	} replay_;
	QVariantList greetings_;
	QVariant activeSlot_;
	GreetingHistory activeOrder_;
	/* The active greeting asked to be deleted: once it is gone, the one
	 * active before it is made active again; 0 for none. */
	int activeDeleted_ = 0;
	bool hasName_ = false;
	int maxSeconds_ = 120;
	QString draftState_ = QStringLiteral("idle");
	int draftMs_ = 0;
	double draftLevel_ = 0;
	QString draftError_;
	bool provWasActive_ = false;

};
