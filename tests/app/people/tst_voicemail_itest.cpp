// The voicemail store with the real core and the local service over real
// HTTPS, the core's audio going to and coming from files: two lines'
// messages listed, one played (its tone is what the player writes) and
// moved (the tone after the seek is the one of that place), kept and
// deleted; greetings recorded from the file source and imported from a
// file, saved to slots, chosen and deleted, each step at the service's
// request log; and the bad answers: a file that lies about its sound, an
// upload refused, a message list of the wrong shape, a message that the
// next list no longer has.
#include "corebridge.h"
#include "home_test.h"
#include "demo.h"
#include "service.h"
#include "voicemailstore.h"

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

constexpr int rate = 8000;

/* A 16-bit mono WAV file at 8 kHz of these parts: {frequency (0 for
 * silence), milliseconds}; speech-like when shaped (a 4 Hz swell). */
QByteArray wav(const QList<QPair<int, int>> &parts, bool shaped = false)
{
	QByteArray pcm;
	for (const auto &[hz, ms] : parts)
		for (int i = 0; i < rate * ms / 1000; ++i) {
			const double swell = shaped ? 0.55 + 0.45 * std::sin(2 * M_PI * 4 * i / rate) : 1;
			const qint16 s = hz ? qint16(9000 * swell * std::sin(2 * M_PI * hz * i / rate)) : 0;
			pcm.append(reinterpret_cast<const char *>(&s), 2);
		}
	QByteArray out("RIFF");
	const auto le32 = [&out](quint32 v) { v = qToLittleEndian(v); out.append(reinterpret_cast<const char *>(&v), 4); };
	const auto le16 = [&out](quint16 v) { v = qToLittleEndian(v); out.append(reinterpret_cast<const char *>(&v), 2); };
	le32(quint32(36 + pcm.size()));
	out.append("WAVEfmt ");
	le32(16);
	le16(1);
	le16(1);
	le32(rate);
	le32(rate * 2);
	le16(2);
	le16(16);
	out.append("data");
	le32(quint32(pcm.size()));
	return out + pcm;
}

/* The frequency of the last half second the player wrote to its file, by
 * its zero crossings; 0 while there is less. */
int playedHz(const QString &path)
{
	QFile f(path);
	if (!f.open(QIODevice::ReadOnly))
		return 0;
	const QByteArray all = f.readAll();
	const qsizetype data = all.indexOf("data");
	if (data < 0)
		return 0;
	const qsizetype from = data + 8;
	const qsizetype samples = (all.size() - from) / 2;
	const qsizetype window = rate / 2;
	if (samples < window)
		return 0;
	const auto *s = reinterpret_cast<const qint16 *>(all.constData() + from);
	int crossings = 0;
	for (qsizetype i = samples - window + 1; i < samples; ++i)
		if ((s[i - 1] < 0) != (s[i] < 0))
			++crossings;
	return crossings;   /* two crossings a period, over half a second */
}

QString greetingSlots(const VoicemailStore &store)
{
	QStringList numbers;
	for (const QVariant &g : store.greetings())
		numbers << g.toMap().value("slot").toString();
	return numbers.join(',');
}

} // namespace

class TestVoicemailIntegration : public HomeTest
{
	Q_OBJECT

private slots:
	void initTestCase();
	void init();
	void cleanup();
	void messagesArePlayedKeptAndDeleted();
	void greetingsAreRecordedImportedChosenAndDeleted();
	void badAnswersLoseNothing();

private:
	QString file(const QString &name, const QByteArray &bytes) const;
	VoicemailStore &store() { return *store_; }

	QTemporaryDir dir_;
	std::unique_ptr<svc::Service> service_;
	std::unique_ptr<CoreBridge> bridge_;
	std::unique_ptr<QQmlEngine> engine_;
	VoicemailStore *store_ = nullptr;
};

QString TestVoicemailIntegration::file(const QString &name, const QByteArray &bytes) const
{
	QFile f(dir_.filePath(name));
	if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
		return {};
	return f.fileName();
}

void TestVoicemailIntegration::initTestCase()
{
	QVERIFY(dir_.isValid());
}

void TestVoicemailIntegration::init()
{
	HomeTest::init();
	service_ = std::make_unique<svc::Service>();
	QDir(dir_.filePath("service")).removeRecursively();
	QVERIFY(QDir().mkpath(dir_.filePath("service")));
	QVERIFY(service_->start(dir_.filePath("service").toStdString()));
	svc::load_demo(*service_);
	service_->provisioning().add_activation_key("KEY-VM");
	service_->provisioning().set_auto_claim(false);
	/* Two lines' messages: a tone of 440 Hz then one of 1000 Hz. */
	service_->voicemail().add_message("c0de-0003", "5145550100",
					  wav({{440, 3000}, {1000, 3000}}).toStdString(), 2, "Anne Roy");
	qputenv("SV_PROV_URL", QByteArray::fromStdString(service_->url()));
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service_->ca_file()));
	qputenv("SVILO_SIP_LISTEN", "127.0.0.1:0");
	qputenv("SVILO_NET_INTERFACE", "127.0.0.1");
	qputenv("SVILO_AUDIO_DRIVER", "aufile");
	/* The microphone says a word: silence, two seconds of voice, silence. */
	qputenv("SVILO_AUDIO_SOURCE", file("spoken.wav", wav({{0, 400}, {300, 2000}, {0, 400}}, true)).toUtf8());
	qputenv("SVILO_AUDIO_PLAYER", dir_.filePath("played.wav").toUtf8());
	QFile::remove(dir_.filePath("played.wav"));

	bridge_ = std::make_unique<CoreBridge>();
	QVERIFY(bridge_->start());
	QTRY_VERIFY_WITH_TIMEOUT(bridge_->ready(), 20000);
	engine_ = std::make_unique<QQmlEngine>();
	bridge_->exposeAreas(*engine_->rootContext());
	store_ = qobject_cast<VoicemailStore *>(engine_->rootContext()->contextProperty("Voicemail").value<QObject *>());
	QVERIFY(store_);

	bridge_->chooseManaged();
	QTRY_VERIFY_WITH_TIMEOUT(!bridge_->pairingCode().isEmpty(), 20000);
	bridge_->enrollToken("KEY-VM");
	QTRY_COMPARE_WITH_TIMEOUT(bridge_->provState(), QString("active"), 30000);
	QTRY_VERIFY_WITH_TIMEOUT(store().available(), 20000);
	QCOMPARE(store().messageRows().count(), 3);
}

void TestVoicemailIntegration::cleanup()
{
	store_ = nullptr;
	engine_.reset();
	bridge_.reset();
	service_.reset();
	for (const char *name : {"SV_PROV_URL", "SVILO_CA_FILE", "SVILO_SIP_LISTEN", "SVILO_NET_INTERFACE",
				 "SVILO_AUDIO_DRIVER", "SVILO_AUDIO_SOURCE", "SVILO_AUDIO_PLAYER"})
		qunsetenv(name);
	HomeTest::cleanup();
}

void TestVoicemailIntegration::messagesArePlayedKeptAndDeleted()
{
	const QJsonObject row = store().messageRows().get("c0de-0003");
	QCOMPARE(row.value("line").toInt(), 2);
	QCOMPARE(row.value("from").toObject().value("name").toString(), QStringLiteral("Anne Roy"));
	QCOMPARE(row.value("duration_ms").toInt(), 6000);
	QVERIFY(!row.value("read").toBool());

	/* Listening marks it read; the player writes its first tone. */
	store().play("c0de-0003");
	QTRY_COMPARE_WITH_TIMEOUT(store().playingId(), QStringLiteral("c0de-0003"), 20000);
	QTRY_VERIFY_WITH_TIMEOUT(store().messageRows().get("c0de-0003").value("read").toBool(), 20000);
	QTRY_VERIFY_WITH_TIMEOUT(std::abs(playedHz(dir_.filePath("played.wav")) - 440) < 20, 20000);

	/* A seek into the second half: what plays from there is its tone. */
	store().seek(3500);
	QTRY_VERIFY_WITH_TIMEOUT(store().positionMs() >= 3500, 20000);
	QTRY_VERIFY_WITH_TIMEOUT(std::abs(playedHz(dir_.filePath("played.wav")) - 1000) < 30, 20000);
	store().play("c0de-0003");
	QTRY_VERIFY_WITH_TIMEOUT(store().paused(), 20000);

	store().setSaved("c0de-0003", true);
	QTRY_VERIFY_WITH_TIMEOUT(store().messageRows().get("c0de-0003").value("saved").toBool(), 20000);
	const auto patches = service_->routes().requests("PATCH", "/v1/voicemail/messages/*");
	QCOMPARE(QByteArray::fromStdString(patches.back().body), QByteArray("{\"saved\":true}"));

	store().remove("c0de-0003");
	QTRY_COMPARE_WITH_TIMEOUT(store().messageRows().count(), 2, 20000);
	QCOMPARE(service_->routes().count("DELETE", "/v1/voicemail/messages/*"), size_t(1));
	QTRY_VERIFY_WITH_TIMEOUT(store().playingId().isEmpty(), 20000);

	/* The mailbox of line 2 is asked for with its line. */
	store().setLine(2);
	QTRY_VERIFY_WITH_TIMEOUT(!store().loading(), 20000);
	QCOMPARE(QByteArray::fromStdString(service_->routes().requests("GET", "/v1/voicemail/messages").back().query),
		 QByteArray("status=all&line=2"));
	QVERIFY(store().error().isEmpty());
}

void TestVoicemailIntegration::greetingsAreRecordedImportedChosenAndDeleted()
{
	store().setLine(1);
	QTRY_COMPARE_WITH_TIMEOUT(greetingSlots(store()), QStringLiteral("1,2"), 20000);
	QVERIFY(store().hasName());
	QCOMPARE(store().activeSlot().toInt(), 1);

	/* Recorded from the file source, which ends by itself. */
	store().startRecording();
	QTRY_COMPARE_WITH_TIMEOUT(store().draftState(), QStringLiteral("ready"), 30000);
	QVERIFY2(store().draftMs() > 1500 && store().draftMs() < 2800, qPrintable(QString::number(store().draftMs())));
	store().saveDraft("3");
	QTRY_COMPARE_WITH_TIMEOUT(store().draftState(), QStringLiteral("idle"), 20000);
	QCOMPARE(greetingSlots(store()), QStringLiteral("1,2,3"));
	auto puts = service_->routes().requests("PUT", "/v1/voicemail/greetings/*");
	QCOMPARE(QByteArray::fromStdString(puts.back().path), QByteArray("/v1/voicemail/greetings/3"));
	QCOMPARE(QByteArray::fromStdString(puts.back().query), QByteArray("line=1"));
	QVERIFY(puts.back().body.rfind("RIFF", 0) == 0);

	/* Imported from a WAV file, saved as the name. */
	store().importFile(QUrl::fromLocalFile(file("mine.wav", wav({{0, 300}, {350, 1500}, {0, 300}}, true))));
	QTRY_COMPARE_WITH_TIMEOUT(store().draftState(), QStringLiteral("ready"), 20000);
	store().saveDraft("name");
	QTRY_COMPARE_WITH_TIMEOUT(store().draftState(), QStringLiteral("idle"), 20000);
	puts = service_->routes().requests("PUT", "/v1/voicemail/greetings/*");
	QCOMPARE(QByteArray::fromStdString(puts.back().path), QByteArray("/v1/voicemail/greetings/name"));

	/* Chosen, listened to, deleted. */
	store().setActive(3);
	QTRY_COMPARE_WITH_TIMEOUT(store().activeSlot().toInt(), 3, 20000);
	QCOMPARE(QByteArray::fromStdString(service_->routes().requests("PUT", "/v1/voicemail/greetings/active").back().body),
		 QByteArray("{\"slot\":3}"));
	store().playGreeting("3");
	QTRY_COMPARE_WITH_TIMEOUT(store().playingId(), QStringLiteral("3"), 20000);
	store().playGreeting("3");
	QTRY_VERIFY_WITH_TIMEOUT(store().playingId().isEmpty(), 20000);
	/* The active greeting deleted: the one active before it is again. */
	store().deleteGreeting("3");
	QTRY_COMPARE_WITH_TIMEOUT(greetingSlots(store()), QStringLiteral("1,2"), 20000);
	QTRY_COMPARE_WITH_TIMEOUT(store().activeSlot().toInt(), 1, 20000);
	QCOMPARE(QByteArray::fromStdString(service_->routes().requests("PUT", "/v1/voicemail/greetings/active").back().body),
		 QByteArray("{\"slot\":1}"));
	QCOMPARE(service_->routes().count("DELETE", "/v1/voicemail/greetings/*"), size_t(1));
	QVERIFY(store().error().isEmpty());
}

void TestVoicemailIntegration::badAnswersLoseNothing()
{
	/* A file whose header lies about its sound, and an empty one. */
	QByteArray lying = wav({{350, 1000}});
	lying.replace(22, 2, QByteArray("\x07\x00", 2));
	for (const QString &bad : {file("lying.wav", lying), file("empty.wav", {})}) {
		store().importFile(QUrl::fromLocalFile(bad));
		QTRY_COMPARE_WITH_TIMEOUT(store().draftState(), QStringLiteral("error"), 20000);
		QCOMPARE(store().draftError(), QStringLiteral("unsupported"));
		store().discardDraft();
	}

	/* Uploads refused: the draft stays for another try. */
	store().importFile(QUrl::fromLocalFile(file("mine.wav", wav({{0, 300}, {350, 1500}, {0, 300}}, true))));
	QTRY_COMPARE_WITH_TIMEOUT(store().draftState(), QStringLiteral("ready"), 20000);
	for (int status : {413, 500}) {
		service_->routes().script("PUT", "/v1/voicemail/greetings/*",
					  {status, "{\"error\":{\"code\":\"refused_" + std::to_string(status) + "\"}}"}, 1);
		store().saveDraft("2");
		QTRY_COMPARE_WITH_TIMEOUT(store().error(), QStringLiteral("refused_%1").arg(status), 20000);
		QCOMPARE(store().draftState(), QStringLiteral("ready"));
	}
	QCOMPARE(QByteArray::fromStdString(service_->voicemail().greeting_audio("2")).left(4), QByteArray("RIFF"));

	/* A message list of the wrong shape keeps the rows. */
	service_->routes().script("GET", "/v1/voicemail/messages", {200, "{\"messages\":\"oops\"}"}, 1);
	store().refresh();
	QTRY_VERIFY_WITH_TIMEOUT(!store().loading(), 20000);
	QCOMPARE(store().error(), QStringLiteral("failed"));
	QCOMPARE(store().messageRows().count(), 3);

	/* A message deleted elsewhere stops playing once the list drops it. */
	store().play("a1b2-0001");
	QTRY_COMPARE_WITH_TIMEOUT(store().playingId(), QStringLiteral("a1b2-0001"), 20000);
	/* Playing marks it read: that answer comes first, or, arriving after
	 * the list below, it would put the message back as its own row. */
	QTRY_VERIFY_WITH_TIMEOUT(store().messageRows().get("a1b2-0001").value("read").toBool(), 20000);
	service_->routes().script("GET", "/v1/voicemail/messages",
				  {200, "{\"messages\":[{\"id\":\"a1b2-0002\",\"line\":1}]}"}, 1);
	store().refresh();
	QTRY_COMPARE_WITH_TIMEOUT(store().messageRows().count(), 1, 20000);
	QTRY_VERIFY_WITH_TIMEOUT(store().playingId().isEmpty(), 20000);
	QVERIFY(store().error().isEmpty());
}

QTEST_MAIN(TestVoicemailIntegration)
#include "tst_voicemail_itest.moc"
