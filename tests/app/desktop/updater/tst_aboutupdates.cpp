// The settings' About section offscreen over a real Updater pointed at the
// local service: after each way an update can fail (the server, its files,
// the package, the folder, the program), the update status says why, in
// English and in French. With UPDATE_SHOTS set to a folder, each French
// status is also saved there as a picture, in the dark theme.
#include "screen_test.h"
#include "update_server.h"

#include <QDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

namespace {

constexpr int stepMs = 20000;

const QByteArray aboutWindow = "Window { width: 760; height: 560; color: Theme.bg\n"
			       " AboutSection { x: 20; y: 20; width: parent.width - 40 }\n"
			       "}";

} // namespace

class TestAboutUpdates : public ScreenTest
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();

	void tellsWhyAnUpdateFailed_data();
	void tellsWhyAnUpdateFailed();

private:
	std::unique_ptr<UpdateServer> server_;
	std::unique_ptr<Updater> updater_;
};

void TestAboutUpdates::init()
{
	ScreenTest::init();
	server_ = std::make_unique<UpdateServer>();
	QVERIFY(server_->ok());
}

void TestAboutUpdates::cleanup()
{
	ScreenTest::cleanup();
	updater_.reset();
	server_.reset();
}

void TestAboutUpdates::tellsWhyAnUpdateFailed_data()
{
	QTest::addColumn<QString>("fault");
	QTest::addColumn<QString>("error");
	QTest::addColumn<QString>("english");
	QTest::addColumn<QString>("french");

	QTest::newRow("unreachable") << "unreachable" << "feed_unreachable"
		<< "Can't reach the update server."
		<< "Le serveur de mises à jour est injoignable.";
	QTest::newRow("feed elsewhere") << "feed elsewhere" << "feed_not_allowed"
		<< "The update server's address isn't allowed."
		<< "L’adresse du serveur de mises à jour n’est pas autorisée.";
	QTest::newRow("feed unreadable") << "feed unreadable" << "feed_invalid"
		<< "The update server's answer can't be read."
		<< "La réponse du serveur de mises à jour est illisible.";
	QTest::newRow("package elsewhere") << "package elsewhere" << "package_not_allowed"
		<< "The new version's download address isn't allowed."
		<< "L’adresse de téléchargement de la nouvelle version n’est pas autorisée.";
	QTest::newRow("no checksum") << "no checksum" << "no_checksum"
		<< "Version 0.1.95 has no valid checksum on the server."
		<< "La version 0.1.95 n’a pas de somme de contrôle valide sur le serveur.";
	QTest::newRow("no signature") << "no signature" << "no_signature"
		<< "Version 0.1.95 has no valid signature on the server."
		<< "La version 0.1.95 n’a pas de signature valide sur le serveur.";
	QTest::newRow("download cut") << "download cut" << "download_failed"
		<< "The download of version 0.1.95 failed."
		<< "Le téléchargement de la version 0.1.95 a échoué.";
	QTest::newRow("checksum mismatch") << "checksum mismatch" << "verify_failed"
		<< "The download of version 0.1.95 is damaged: its checksum doesn't match."
		<< "Le téléchargement de la version 0.1.95 est endommagé\u00a0: sa somme de contrôle ne "
		   "correspond pas.";
	QTest::newRow("bad signature") << "bad signature" << "signature_invalid"
		<< "Version 0.1.95 was refused: its signature isn't valid."
		<< "La version 0.1.95 a été refusée\u00a0: sa signature n’est pas valide.";
	QTest::newRow("refused downgrade") << "downgrade" << "signature_invalid"
		<< "Version 0.1.90 was refused: it isn't newer than this one."
		<< "La version 0.1.90 a été refusée\u00a0: elle n’est pas plus récente que celle-ci.";
	QTest::newRow("cannot write") << "cannot write" << "cannot_write"
		<< "Can't save the update in @DIR@."
		<< "Impossible d’enregistrer la mise à jour dans @DIR@.";
	QTest::newRow("cannot replace") << "cannot replace" << "cannot_replace"
		<< "Can't replace @DIR@/Busy.AppImage with the new version."
		<< "Impossible de remplacer @DIR@/Busy.AppImage par la nouvelle version.";
}

void TestAboutUpdates::tellsWhyAnUpdateFailed()
{
	QFETCH(QString, fault);
	QFETCH(QString, error);
	QFETCH(QString, english);
	QFETCH(QString, french);

	const QString version = fault == "downgrade" ? "0.1.90" : "0.1.95";
	QVERIFY(server_->publish(version, "#!/bin/sh\n", QString(),
				 fault == "downgrade" ? "195" : QString()));
	const QString name = server_->packageName(version);
	const std::string channel = "/updates/svilo-linux/";
	Updater::Config config = server_->config();
	auto &routes = server_->service().routes();
	if (fault == "unreachable")
		routes.script("GET", channel + "RELEASE", {503, "{}"});
	else if (fault == "feed elsewhere")
		config.feedUrl = "https://updates.example.org/RELEASE";
	else if (fault == "feed unreadable")
		QVERIFY(server_->write("RELEASE", "\n" + server_->read("RELEASE")));
	else if (fault == "package elsewhere")
		QVERIFY(server_->write("RELEASE", "0.1.95\thttps://evilsulvan.com/SulvanIlo.AppImage\n"));
	else if (fault == "no checksum")
		routes.script("GET", channel + name.toStdString() + ".sha256", {404, "{}"});
	else if (fault == "no signature")
		QVERIFY(server_->write(name + ".sig", "!" + server_->read(name + ".sig")));
	else if (fault == "download cut")
		server_->service().releases().cut_after(name.toStdString(), 4);
	else if (fault == "checksum mismatch")
		QVERIFY(server_->write(name, "#!/bin/sh\n#"));
	else if (fault == "bad signature")
		config.publicKey = Updater::defaultSigningKey();
	else if (fault == "cannot write")
		/* A folder where the package would be received. */
		QVERIFY(QDir().mkpath(server_->programDir() + "/.SulvanIlo.AppImage.update.part/x"));
	else if (fault == "cannot replace") {
		/* A folder where the program should be. */
		config.appImagePath = server_->programDir() + "/Busy.AppImage";
		QVERIFY(QDir().mkpath(config.appImagePath + "/x"));
	}
	english.replace("@DIR@", server_->programDir());
	french.replace("@DIR@", server_->programDir());

	updater_ = std::make_unique<Updater>(config);
	setContext("Updater", updater_.get());
	QVERIFY(show(aboutWindow));
	updater_->check();
	QVERIFY(QTest::qWaitFor([this] { return updater_->state() != "checking"; }, stepMs));
	if (updater_->state() == "available")
		updater_->install();
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("error"), stepMs);
	QCOMPARE(updater_->error(), error);
	QCOMPARE(textOf("updateState"), english);
	QVERIFY(item("checkUpdates")->isEnabled());

	core_->setLanguageMode("fr");
	QCOMPARE(textOf("updateState"), french);
	const QString shots = qEnvironmentVariable("UPDATE_SHOTS");
	if (shots.isEmpty())
		return;
	theme()->setMode("dark");
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(window_->grabWindow().save(
		QStringLiteral("%1/about-%2.png").arg(shots, QString(QTest::currentDataTag()).replace(' ', '-'))));
}

QTEST_MAIN(TestAboutUpdates)
#include "tst_aboutupdates.moc"
