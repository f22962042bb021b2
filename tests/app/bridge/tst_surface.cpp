// The bridge as the screens see it: every property (type, access,
// notify), signal and invokable method of the meta-object, in order,
// against the list the screens are written for; and the members that are
// computed from other state.
#include "core_double.h"
#include "corebridge.h"
#include "scripted_test.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSettings>
#include <QtTest>

namespace {

// The strings are compared with what QMetaProperty reports, so they have to be spelled as the
// meta-object spells them, pointer star included. The struct has no constructor, which lets the
// table below be filled with plain braces.
struct PropertyRow {
	const char *name;
	const char *type;
	const char *access; /* "read", "read/write" or "constant" */
	// The bare name of the signal, without parentheses or parameters. It is empty for a property
	// without a signal, because an invalid QMetaMethod has an empty name.
	const char *notify;
};

// The position of a row counts as much as its content: row i is compared with the i-th property
// that CoreBridge declares itself. A new property therefore needs its row at the same place as its
// declaration. Several rows share one signal, such as provChanged for provState, pairingCode and
// deviceId, so a screen bound to one of them is also told when another changes.
const PropertyRow properties[] = {
	{"ready", "bool", "read", "readyChanged"},
	{"startProblem", "QString", "read", "startProblemChanged"},
	{"mode", "QString", "read", "modeChanged"},
	{"provState", "QString", "read", "provChanged"},
	{"canReportAudio", "bool", "read", "provChanged"},
	{"pairingCode", "QString", "read", "provChanged"},
	{"pairingExpiresAt", "qlonglong", "read", "provChanged"},
	{"pairingExpiresMono", "qlonglong", "read", "provChanged"},
	{"pairingSignin", "bool", "read", "provChanged"},
	{"codeTilesMode", "QString", "read/write", "codeTilesModeChanged"},
	{"provNotice", "QString", "read", "provChanged"},
	{"provUrl", "QString", "constant", ""},
	{"deviceId", "QString", "read", "provChanged"},
	{"settings", "QVariantMap", "read", "settingsChanged"},
	{"audioDevices", "QVariantMap", "read", "audioDevicesChanged"},
	{"mic", "QVariantMap", "read", "micChanged"},
	{"dnd", "bool", "read/write", "dndChanged"},
	{"dndMode", "QString", "read", "dndChanged"},
	{"dndUntil", "qlonglong", "read", "dndChanged"},
	{"forwards", "QVariantList", "read", "forwardChanged"},
	{"lines", "QVariantList", "read", "linesChanged"},
	{"keys", "QVariantList", "read", "keysChanged"},
	{"keysPlaced", "bool", "read", "keysChanged"},
	{"suggestions", "QVariantList", "read", "suggestionsChanged"},
	{"callElsewhere", "QVariantMap", "read", "callElsewhereChanged"},
	{"defaultLine", "QString", "read/write", "defaultLineChanged"},
	{"defaultLineLocked", "bool", "read", "defaultLineChanged"},
	{"ringtoneEnabled", "bool", "read/write", "ringtoneEnabledChanged"},
	{"directoryName", "QString", "read", "directoryChanged"},
	{"contactsFault", "QString", "read", "contactsFaultChanged"},
	{"registration", "QString", "read", "registrationChanged"},
	{"backupRegistration", "QString", "read", "registrationChanged"},
	{"manualAccount", "QVariantMap", "read", "modeChanged"},
	{"appVersion", "QString", "constant", ""},
	{"lineStatus", "QString", "read", "registrationChanged"},
	{"lineOk", "bool", "read", "registrationChanged"},
	{"missedCalls", "int", "read", "missedCallsChanged"},
	{"voicemailNew", "int", "read", "voicemailChanged"},
	{"voicemailOld", "int", "read", "voicemailChanged"},
	{"voicemailKnown", "bool", "read", "voicemailChanged"},
	{"language", "QString", "read", "languageChanged"},
	{"languageMode", "QString", "read/write", "languageChanged"},
	{"languageLocked", "bool", "read", "languageChanged"},
	{"calls", "JsonListModel*", "constant", ""},
	{"accounts", "JsonListModel*", "constant", ""},
	{"contacts", "JsonListModel*", "constant", ""},
	{"history", "JsonListModel*", "read", "historySourceChanged"},
	{"callLogEnabled", "bool", "read", "historySourceChanged"},
	{"callLogOlder", "bool", "read", "historySourceChanged"},
	{"chatEnabled", "bool", "read", "chatChanged"},
	{"chatFiles", "bool", "read", "chatChanged"},
	{"chatUnread", "int", "read", "chatChanged"},
	{"conversations", "JsonListModel*", "constant", ""},
	{"chatMessages", "JsonListModel*", "constant", ""},
	{"messageSearch", "QString", "read/write", "messageSearchChanged"},
	{"smsFound", "JsonListModel*", "constant", ""},
	{"smsSearching", "bool", "read", "messageSearchChanged"},
	{"smsSearchProblem", "QString", "read", "messageSearchChanged"},
	{"chatOpen", "QString", "read", "chatOpenChanged"},
	{"chatOpenName", "QString", "read", "chatOpenChanged"},
	{"agents", "QVariantList", "read", "agentsChanged"},
	{"memo", "QVariantMap", "read", "memoChanged"},
	{"memoPlaying", "QString", "read", "memoPlayingChanged"},
	{"memoVoices", "QString", "read", "memoPlayingChanged"},
	{"notices", "QVariantList", "read", "noticesChanged"},
	{"noticesUnread", "int", "read", "noticesChanged"},
	{"spamRevision", "int", "read", "spamChanged"},
	{"placesRevision", "int", "read", "placesChanged"},
	{"confMode", "QString", "read", "confChanged"},
	{"confRoomCall", "QString", "read", "confChanged"},
	{"confParticipants", "QVariantList", "read", "confChanged"},
	{"chatMine", "QVariantList", "read", "chatChanged"},
	{"chatPartners", "QVariantList", "read", "chatChanged"},
	{"chatFilter", "QString", "read/write", "chatChanged"},
	{"chatOpenAs", "QString", "read", "chatOpenChanged"},
	{"iamKnown", "bool", "read", "iamChanged"},
	{"iamSignedIn", "bool", "read", "iamChanged"},
	{"iamPending", "bool", "read", "iamChanged"},
	{"iamEmail", "QString", "read", "iamChanged"},
	{"iamSessionEnded", "bool", "read", "iamChanged"},
	{"signinState", "QString", "read", "signinChanged"},
	{"signinSoftphones", "QVariantList", "read", "signinChanged"},
	{"signinError", "QString", "read", "signinChanged"},
	{"signinLink", "QString", "read", "signinChanged"},
	{"unopenedLink", "QString", "read", "unopenedLinkChanged"},
	{"smsEnabled", "bool", "read", "smsChanged"},
	{"smsBoxes", "QVariantList", "read", "smsChanged"},
	{"chatOpenSms", "bool", "read", "chatOpenChanged"},
	{"smsShown", "QString", "read/write", "smsChanged"},
	{"chatOpenFrom", "QString", "read", "chatOpenChanged"},
	{"syncState", "QVariantMap", "read", "syncStateChanged"},
	{"chatDraft", "QVariantMap", "read", "chatDraftChanged"},
	{"chatPreparing", "bool", "read", "chatPreparingChanged"},
	{"screenReader", "bool", "read", "screenReaderChanged"}
};

// Signatures in the meta-object's normalised form: parameter types without names or spaces, and a
// const reference to a QString written as QString. The order is that of declaration. Renaming a
// signal that also notifies a property means changing it here and in the notify column above.
const char *const signalRows[] = {
	"readyChanged()",
	"startProblemChanged()",
	"modeChanged()",
	"provChanged()",
	"settingsChanged()",
	"audioDevicesChanged()",
	"micChanged()",
	"dndChanged()",
	"keysChanged()",
	"lineKeyPressed(QString)",
	"forwardChanged()",
	"forwardResult(bool,QString)",
	"ringtoneEnabledChanged()",
	"directoryChanged()",
	"contactsFaultChanged()",
	"registrationChanged()",
	"linesChanged()",
	"defaultLineChanged()",
	"suggestionsChanged()",
	"suggestionSent(bool,QString,QString)",
	"callElsewhereChanged()",
	"incomingCall(QString)",
	"coreEvent(QString,QVariantMap)",
	"callStatsChanged(QString)",
	"notice(QString)",
	"callerIdAsk(QVariantMap)",
	"audioDeviceOffered(QVariantMap)",
	"audioReportsChanged()",
	"audioReportReady(QString)",
	"contactSaved(bool,QString)",
	"raiseRequested()",
	"openPageRequested(QString)",
	"updateCheckRequested(QString)",
	"inCallChanged(bool)",
	"languageChanged()",
	"missedCallsChanged()",
	"voicemailChanged()",
	"voicemailArrived(int)",
	"chatChanged()",
	"confChanged()",
	"agentsChanged()",
	"memoChanged()",
	"historySourceChanged()",
	"syncStateChanged()",
	"memoPlayingChanged()",
	"spamChanged()",
	"placesChanged()",
	"noticesChanged()",
	"noticeArrived(QString,QString)",
	"noticeAnswered(QString,bool)",
	"callEnded(QVariantMap)",
	"chatOpenChanged()",
	"messageSearchChanged()",
	"chatTargetFound(int,QString)",
	"iamChanged()",
	"signinChanged()",
	"unopenedLinkChanged()",
	"codeTilesModeChanged()",
	"smsChanged()",
	"chatArrived(QString,QString)",
	"chatDraftChanged()",
	"chatPreparingChanged()",
	"screenReaderChanged()"
};

// Return type and normalised signature are kept apart here and joined with one space for the
// comparison, as in "void dial(QString)". A changed return type thus fails the test just as a
// changed parameter does.
struct MethodRow {
	const char *returns;
	const char *signature;
};

/* Each method with default arguments is followed by its shorter forms. */
const MethodRow methods[] = {
	{"int", "command(QString,QVariantMap,QJSValue)"},
	{"int", "command(QString,QVariantMap)"},
	{"int", "command(QString)"},
	{"void", "setSetting(QString,QVariant)"},
	{"QVariant", "setting(QString,QVariant)"},
	{"QVariant", "setting(QString)"},
	{"bool", "settingLocked(QString)"},
	{"SettingValue*", "settingValue(QString)"},
	{"void", "resetSetting(QString)"},
	{"QVariant", "pref(QString,QVariant)"},
	{"QVariant", "pref(QString)"},
	{"void", "setPref(QString,QVariant)"},
	{"void", "chooseManaged()"},
	{"void", "enrollToken(QString)"},
	{"void", "resetProvisioning()"},
	{"void", "syncProvisioning()"},
	{"void", "saveManualAccount(QVariantMap)"},
	{"void", "leaveSetup()"},
	{"void", "iamLogin()"},
	{"void", "signinStart()"},
	{"void", "signinEnroll(QString)"},
	{"void", "signinCancel()"},
	{"void", "iamLogout()"},
	{"void", "sendSuggestion(QString,QString,QString)"},
	{"void", "loadSuggestions()"},
	{"QString", "dataDir()"},
	{"QUrl", "homeFolder()"},
	{"QString", "formatDay(double,QString)"},
	{"QString", "formatDay(double)"},
	{"QString", "formatTime(double,QString)"},
	{"QString", "formatTime(double)"},
	{"QString", "formatWhen(double,QString)"},
	{"QString", "formatWhen(double)"},
	{"QString", "formatUntil(double,QString)"},
	{"QString", "formatUntil(double)"},
	{"QString", "formatMoment(double,bool,QString)"},
	{"QString", "formatMoment(double,bool)"},
	{"QString", "formatMoment(double)"},
	{"QString", "formatDuration(int,QString)"},
	{"QString", "formatDuration(int)"},
	{"QString", "formatClock(int)"},
	{"double", "monotonicMs()"},
	{"QString", "isolated(QString)"},
	{"QStringList", "graphemes(QString)"},
	{"QString", "endReason(int,QString,QString)"},
	{"QString", "endReason(int,QString)"},
	{"QString", "registrationReason(QString,QString)"},
	{"QString", "registrationReason(QString)"},
	{"void", "copyText(QString)"},
	{"QString", "clipboardText()"},
	{"void", "openLink(QString)"},
	{"void", "probe(QString,QVariantMap)"},
	{"bool", "probing()"},
	{"QStringList", "testAttach()"},
	{"void", "pressKey(int,QString)"},
	{"void", "pressKey(int)"},
	{"QString", "answeredCall()"},
	{"QString", "lineName(QString)"},
	{"void", "setForward(QString,QString,QString,bool)"},
	{"void", "callVoicemail(QString)"},
	{"void", "callVoicemail()"},
	{"void", "callBackFrom(QString,QString)"},
	{"void", "dial(QString,QString,QString)"},
	{"void", "dial(QString,QString)"},
	{"void", "dial(QString)"},
	{"void", "dialWith(QString,QString,QString)"},
	{"QString", "lineForNumber(QString)"},
	{"bool", "ownNumber(QString)"},
	{"void", "answer(QString)"},
	{"void", "decline(QString)"},
	{"void", "hangup(QString)"},
	{"void", "setHold(QString,bool)"},
	{"void", "setMute(QString,bool)"},
	{"void", "unmuteMic()"},
	{"void", "sendDtmf(QString,QString)"},
	{"void", "transfer(QString,QString)"},
	{"void", "reportAudio(QString)"},
	{"bool", "audioReported(QString)"},
	{"void", "mergeCalls()"},
	{"void", "splitCall(QString)"},
	{"void", "addToConference(QString)"},
	{"void", "endConference()"},
	{"void", "removeParticipant(QString)"},
	{"void", "setAgentStatus(QString,QString)"},
	{"QString", "ringingCall()"},
	{"void", "takeCallHere(QString)"},
	{"void", "takeCallHere()"},
	{"void", "featureCode(QString)"},
	{"void", "useAudioDevice(QVariantMap,bool)"},
	{"void", "skipAudioDevice(QVariantMap,bool)"},
	{"void", "forgetAudioDevices()"},
	{"void", "refreshAudioDevices()"},
	{"void", "selectAudio(QString,QString,QString)"},
	{"void", "keyTone(QString,QString)"},
	{"void", "keyTone(QString)"},
	{"QVariantList", "callStats(QString)"},
	{"void", "watchContact(QString,QString,bool)"},
	{"void", "clearMissedCalls()"},
	{"void", "openChat(QString)"},
	{"void", "openChatWith(QString)"},
	{"void", "openChatWithAddress(QString)"},
	{"void", "closeChat()"},
	{"void", "openSmsWith(QString,QString)"},
	{"void", "openSmsWith(QString)"},
	{"QString", "prettyNumber(QString)"},
	{"QVariantMap", "chatPeerDetails()"},
	{"void", "openSearchHit(QString,QString)"},
	{"void", "chatThreadAt(bool,bool,bool)"},
	{"int", "smsUnreadOf(QString)"},
	{"void", "smsMarkAllRead()"},
	{"void", "smsChooseFrom(QString)"},
	{"void", "sendChat(QString,QVariantList)"},
	{"void", "sendChat(QString)"},
	{"QString", "formatSize(double)"},
	{"QUrl", "attachmentUrl(QString,QString)"},
	{"bool", "pictureLoads(QString,QString)"},
	{"void", "askForPicture(QUrl)"},
	{"bool", "pictureHeld(QUrl)"},
	{"void", "openAttachment(QString,QString)"},
	{"QString", "pictureProblem(QUrl)"},
	{"void", "resendText(QString)"},
	{"void", "editChat(QString,QString)"},
	{"void", "deleteChat(QString)"},
	{"void", "setChatVisible(bool)"},
	{"void", "chatClockTurned()"},
	{"QString", "chatName(QString)"},
	{"QString", "displayFor(QString,QString)"},
	{"QString", "noticeText(QVariant)"},
	{"void", "syncNotices()"},
	{"void", "readNotice(QString,int)"},
	{"void", "answerNotice(QString,QString)"},
	{"void", "declineNoticeLogs(QString)"},
	{"void", "saveContact(QVariantMap)"},
	{"void", "deleteContact(QString)"},
	{"void", "setFavorite(QString,bool)"},
	{"void", "clearHistory()"},
	{"void", "callLogMore()"},
	{"QString", "pastedNumber(QString)"},
	{"bool", "memoUnknown(QString)"},
	{"QVariantMap", "person(QString)"},
	{"QVariantMap", "contactPerson(QString)"},
	{"QVariantMap", "newContact(QString,QString)"},
	{"QVariantMap", "newContact(QString)"},
	{"QVariantMap", "contactFor(QString)"},
	{"QVariantMap", "memoClipOfCall(QString)"},
	{"QVariantMap", "memoClipFor(QString)"},
	{"QString", "memoNoteFor(QString)"},
	{"void", "setMemoNote(QString,QString)"},
	{"void", "playMemo(QString,QString)"},
	{"void", "stopMemo()"},
	{"void", "deleteMemo(QString)"},
	{"QStringList", "memoToSave()"},
	{"void", "memoDismiss(QString)"},
	{"QString", "spamOf(QString)"},
	{"QString", "placeOf(QString)"},
	{"bool", "spamReportable(QString)"},
	{"void", "markSpam(QString,QString,QString)"},
	{"void", "unmarkSpam(QString)"},
	{"void", "deleteHistory(QString)"},
	{"bool", "hasContact(QString)"},
	{"QVariantList", "searchContacts(QString,int)"},
	{"QVariantList", "searchContacts(QString)"},
	{"bool", "contactMatches(QVariantMap,QString)"},
	{"QString", "normalizeNumber(QString)"},
	{"QUrl", "attachFolder()"},
	{"QStringList", "attachableFiles(QVariantList)"},
	{"void", "saveChatDraft(QString,QStringList)"}
};

// The constant check has to come first: a constant property has no write access either, so the
// second line alone would report it as "read" and the rows marked "constant" would fail.
QString accessOf(const QMetaProperty &p)
{
	if (p.isConstant())
		return QStringLiteral("constant");
	return p.isWritable() ? QStringLiteral("read/write") : QStringLiteral("read");
}

} // namespace

// The first three tests look at the static meta-object alone and need no bridge. The others build
// a CoreBridge of their own, and those that need the core call start() before they deliver an
// event or send a command; CoreDouble then plays the core's side and records what was sent.
class TestSurface : public ScriptedTest
{
	Q_OBJECT

private slots:
	void propertiesInOrder();
	void signalsInOrder();
	void invokablesInOrder();
	// Qt Test does not run a slot ending in _data as a test. It calls it before the slot of the
	// same name, which then runs once for each row.
	void codeTilesMode_data();
	void codeTilesMode();
	void lineOkOnlyWhenRegistered_data();
	void lineOkOnlyWhenRegistered();
	void commandWithANameAlone();
	void readOnlyPropertiesRefuseWrites();
	void attachmentUrl_data();
	void attachmentUrl();
};

// Compares count first and then row by row, by index. A property inserted in the middle without
// its row fails on the count; two swapped ones pass the count and fail on the name at the first
// place that differs.
void TestSurface::propertiesInOrder()
{
	const QMetaObject &mo = CoreBridge::staticMetaObject;
	// The offset leaves out what the base classes declare, such as QObject's objectName. QCOMPARE
	// returns from the function when it fails, so the loop below runs only with equal counts and
	// no index can go past either list.
	QCOMPARE(mo.propertyCount() - mo.propertyOffset(), int(std::size(properties)));
	for (int i = 0; i < int(std::size(properties)); ++i) {
		// property() takes an index over the whole class chain, so the offset has to be added to
		// reach the class's own i-th property.
		const QMetaProperty p = mo.property(mo.propertyOffset() + i);
		const PropertyRow &want = properties[i];
		// The name is compared before the other columns, so that a shifted list is reported by the
		// two names and not by a type or signal that seems wrong.
		QCOMPARE(QString::fromLatin1(p.name()), QString::fromLatin1(want.name));
		QCOMPARE(QString::fromLatin1(p.typeName()), QString::fromLatin1(want.type));
		QCOMPARE(accessOf(p), QString::fromLatin1(want.access));
		// For a constant property notifySignal() is an invalid method; its empty name matches the
		// "" in the table.
		QCOMPARE(QString::fromLatin1(p.notifySignal().name()), QString::fromLatin1(want.notify));
	}
}

// Collects the signals into a list and compares it as a whole, which checks the count, the order
// and the signatures at once.
void TestSurface::signalsInOrder()
{
	const QMetaObject &mo = CoreBridge::staticMetaObject;
	QStringList got;
	// Starting at methodOffset() skips the inherited signals, for example destroyed() of QObject.
	// Signals, slots and invokables share this one index range, hence the filter on the method
	// type.
	for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
		if (mo.method(i).methodType() == QMetaMethod::Signal)
			got << QString::fromLatin1(mo.method(i).methodSignature());
	QStringList want;
	for (const char *s : signalRows)
		want << QString::fromLatin1(s);
	// For two string lists QCOMPARE reports the differing sizes or the first index at which they
	// differ, which leads straight to the row to change.
	QCOMPARE(got, want);
}

// An invokable with default arguments appears in the meta-object once for each number of arguments
// it can be called with. dial() with two defaults gives three entries, from three parameters down
// to one, so adding a default argument to a method changes this list too.
void TestSurface::invokablesInOrder()
{
	const QMetaObject &mo = CoreBridge::staticMetaObject;
	QStringList got;
	int slotCount = 0;
	for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
		const QMetaMethod m = mo.method(i);
		// The comparison gives 1 or 0, so this counts the slots. A method declared as a slot would
		// be left out of got; the separate count makes it fail on its own line.
		slotCount += m.methodType() == QMetaMethod::Slot;
		if (m.methodType() == QMetaMethod::Method)
			got << QStringLiteral("%1 %2").arg(QString::fromLatin1(m.typeName()),
							  QString::fromLatin1(m.methodSignature()));
	}
	QStringList want;
	for (const MethodRow &row : methods)
		want << QStringLiteral("%1 %2").arg(QString::fromLatin1(row.returns),
						   QString::fromLatin1(row.signature));
	// Methods offered to the screens are declared invokable, not as slots. The count has to stay
	// at zero even though the screens could call a public slot as well.
	QCOMPARE(slotCount, 0);
	// The number is written out and does not follow from the table, so a method added or removed
	// on purpose needs a change both here and in the table. Shorter forms count too: a new method
	// with one default argument raises it by 2.
	QCOMPARE(got.size(), 167);
	QCOMPARE(got, want);
}

void TestSurface::codeTilesMode_data()
{
	QTest::addColumn<QString>("written");
	QTest::addColumn<QString>("stored");

	QTest::newRow("images") << "images" << "images";
	// The comparison is case-sensitive: "Images" is not taken as "images" and ends up as
	// "letters", like an unknown word.
	QTest::newRow("capital first letter") << "Images" << "letters";
	QTest::newRow("anything else") << "tiles" << "letters";
}

void TestSurface::codeTilesMode()
{
	QFETCH(QString, written);
	QFETCH(QString, stored);
	CoreBridge core;
	// A bridge with nothing stored starts with "letters". The first row stores "images", so this
	// also requires that a row's settings do not carry over into the next one.
	QCOMPARE(core.codeTilesMode(), QStringLiteral("letters"));
	// Writing by property name takes the way the screens use. It succeeds for a value that is not
	// accepted as well: "tiles" returns true here, and the property then reads "letters".
	QVERIFY(core.setProperty("codeTilesMode", written));
	QCOMPARE(core.codeTilesMode(), stored);
	// Looks in the settings file itself, so for "images" the value must have been stored and not
	// merely held by the bridge. For the other rows a missing key reads the same as a stored
	// "letters", because that is the default given.
	QCOMPARE(QSettings(TestHome::settingsFile(), QSettings::IniFormat)
			 .value("ui/code_tiles", "letters").toString(), stored);
}

// lineOk is true for one state alone. "registering" is listed next to "failed" to pin down that a
// registration still under way does not count as a working line.
void TestSurface::lineOkOnlyWhenRegistered_data()
{
	QTest::addColumn<QString>("state");
	QTest::addColumn<bool>("ok");

	QTest::newRow("registered") << "registered" << true;
	QTest::newRow("registering") << "registering" << false;
	QTest::newRow("failed") << "failed" << false;
}

void TestSurface::lineOkOnlyWhenRegistered()
{
	QFETCH(QString, state);
	QFETCH(bool, ok);
	CoreBridge core;
	// The event below is delivered to a running bridge, so start() has to come first; if it fails,
	// QVERIFY ends the test here.
	QVERIFY(core.start());
	CoreDouble::deliver(QJsonObject{{"ev", "account.state"}, {"account", "l1"}, {"state", state}});
	// registration() passes the core's word on unchanged, while lineOk() reduces it to a yes or
	// no. Checking both shows that a false comes from the state and not from an event that never
	// arrived.
	QCOMPARE(core.registration(), state);
	QCOMPARE(core.lineOk(), ok);
}

// Calls the shortest form of command(), with neither arguments nor a callback, and looks at the
// JSON that reaches the core.
void TestSurface::commandWithANameAlone()
{
	CoreBridge core;
	QVERIFY(core.start());
	// invokeMethod() finds the method by name and argument types, so one QString selects the entry
	// command(QString) that the default arguments create. The int it returns is not asked for.
	QVERIFY(QMetaObject::invokeMethod(&core, "command", Q_ARG(QString, "dnd.get")));
	const QJsonObject sent = CoreDouble::lastCommand("dnd.get");
	// keys() returns the keys sorted, so the order here does not depend on how the command was put
	// together. The exact list also shows that a missing argument map adds no key of its own.
	QCOMPARE(sent.keys(), (QStringList{"cmd", "id"}));
}

void TestSurface::readOnlyPropertiesRefuseWrites()
{
	// No start() is needed, since the refusal comes from the property declarations and not from
	// the state of the bridge.
	CoreBridge core;
	// A sample of the properties whose access is "read" in the table. setProperty() returns false
	// for an undeclared name too, so the result means a refusal because propertiesInOrder() holds
	// these names to be declared.
	for (const char *name : {"ready", "mode", "provState", "registration", "missedCalls"})
		QVERIFY2(!core.setProperty(name, QVariant()), name);
}

void TestSurface::attachmentUrl_data()
{
	QTest::addColumn<QString>("url");
	QTest::addColumn<QString>("path");
	QTest::addColumn<QString>("opened");

	QTest::newRow("web link") << "https://files.sulvan.com/a.jpg?x=1" << "" << "https://files.sulvan.com/a.jpg?x=1";
	// QUrl turns the scheme into lower case, so capitals do not keep a web address from being
	// recognised. Plain http, a numeric host and a port are all accepted.
	QTest::newRow("scheme in capitals") << "HTTP://127.0.0.1:8443/f" << "" << "http://127.0.0.1:8443/f";
	// A file address given as the URL yields an empty result, though the bridge does return file
	// addresses: they come from the path argument, as in the row "path when no URL".
	QTest::newRow("local file URL") << "file:///etc/passwd" << "" << "";
	QTest::newRow("script") << "javascript:alert(1)" << "" << "";
	// The scheme alone is not enough. Three slashes leave the host empty and make "/x" the path,
	// so the result is empty.
	QTest::newRow("no host") << "https:///x" << "" << "";
	// The space stays a space because toString() gives the readable form of a URL; the encoded
	// form would have %20 in its place.
	QTest::newRow("path when no URL") << "" << "/tmp/a b.pdf" << "file:///tmp/a b.pdf";
	QTest::newRow("nothing") << "" << "" << "";
}

void TestSurface::attachmentUrl()
{
	QFETCH(QString, url);
	QFETCH(QString, path);
	QFETCH(QString, opened);
	// The bridge is not started: the result depends on the two arguments alone. A refused address
	// shows as an empty string, since an empty QUrl turns into one.
	CoreBridge core;
	QCOMPARE(core.attachmentUrl(url, path).toString(), opened);
}

// Runs with a QCoreApplication, so these tests need no display; anything added here that requires
// a GUI application object would need QTEST_MAIN.
QTEST_GUILESS_MAIN(TestSurface)
#include "tst_surface.moc"
