// The package in a folder that other programs of the user can write,
// against the local service over real HTTPS: a link planted where the
// package is received is never written through, nor its target's mode
// changed, whether the package then verifies or not; a file or a link put
// in the package's place while it is received is never installed; nothing
// reads the package back by its name after it was received (a file
// swapped in as soon as anything reads it would be installed); and a
// program in a folder whose name has accents is replaced.
#include "scoped_variable.h"
#include "test_files.h"
#include "update_server.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int stepMs = 20000;
const QByteArray oldProgram = "the running program 0.1.92\n";
const QByteArray victimBytes = "the victim's own bytes\n";
const QByteArray evilProgram = "#!/bin/sh\necho a program nobody signed\n";
const QString partName = ".SulvanIlo.AppImage.update.part";

/* A package of that size whose every 4 bytes differ. */
QByteArray packageOf(qint64 size)
{
	QByteArray bytes;
	bytes.reserve(size);
	for (quint32 i = 0; bytes.size() < size; ++i)
		bytes.append(reinterpret_cast<const char *>(&i), sizeof(i));
	return bytes.left(size);
}

/* Something else, made beside, renamed over path in one step: a file
 * with the evil program, or a link to target. */
bool renameOver(const QString &path, const QString &kind, const QString &target)
{
	const QString made = QFileInfo(path).path() + "/made-by-another-program";
	const bool ok = kind == "link" ? QFile::link(target, made) : writeFile(made, evilProgram);
	return ok && std::rename(QFile::encodeName(made).constData(),
				 QFile::encodeName(path).constData()) == 0;
}

/* The files left in a folder, hidden ones too. */
QStringList filesIn(const QString &dir)
{
	return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

/* Watches a folder for reads of one file in it; when a read comes, runs
 * once what it is given (on this thread, as soon as the event loop
 * turns). */
class ReadWatch
{
public:
	ReadWatch(const QString &dir, const QString &name, std::function<void()> onRead)
		: fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(QFile::encodeName(name)),
		  onRead_(std::move(onRead))
	{
		if (fd_ < 0 || inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_ACCESS) < 0)
			return;
		notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
		QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
	}
	~ReadWatch()
	{
		notifier_.reset();
		if (fd_ >= 0)
			::close(fd_);
	}
	bool ok() const { return notifier_ != nullptr; }
	int reads() const { return reads_; }

private:
	void drain()
	{
		alignas(inotify_event) char buffer[4096];
		ssize_t n = 0;
		while ((n = ::read(fd_, buffer, sizeof(buffer))) > 0)
			for (char *at = buffer; at < buffer + n;) {
				const auto *event = reinterpret_cast<const inotify_event *>(at);
				if (event->len && name_ == event->name && reads_++ == 0)
					onRead_();
				at += sizeof(inotify_event) + event->len;
			}
	}

	int fd_;
	QByteArray name_;
	std::function<void()> onRead_;
	std::unique_ptr<QSocketNotifier> notifier_;
	int reads_ = 0;
};

} // namespace

class TestUpdatePlacement : public QObject
{
	Q_OBJECT

private slots:
	void init();
	void cleanup();

	void plantedOrSwapped_data();
	void plantedOrSwapped();
	void linkPlantedForTheInstaller();
	void swappedAsSoonAsReadBack();
	void folderWithAccents_data();
	void folderWithAccents();

private:
	/* check() then install(); the state once the download is over. */
	QString checkAndInstall();

	std::unique_ptr<UpdateServer> server_;
	std::unique_ptr<Updater> updater_;
	QTemporaryDir victimDir_;
	QString victim_;
};

void TestUpdatePlacement::init()
{
	server_ = std::make_unique<UpdateServer>();
	QVERIFY(server_->ok());
	victim_ = victimDir_.filePath("victim");
	QVERIFY(writeFile(victim_, victimBytes));
	QVERIFY(QFile::setPermissions(victim_, QFile::ReadOwner | QFile::WriteOwner));
}

void TestUpdatePlacement::cleanup()
{
	server_->service().releases().go_on();
	updater_.reset();
	server_.reset();
}

QString TestUpdatePlacement::checkAndInstall()
{
	updater_->check();
	if (!QTest::qWaitFor([this] { return updater_->state() != "checking"; }, stepMs) ||
	    updater_->state() != "available")
		return updater_->state();
	updater_->install();
	(void)QTest::qWaitFor([this] { return updater_->state() != "downloading"; }, stepMs);
	return updater_->state();
}

void TestUpdatePlacement::plantedOrSwapped_data()
{
	QTest::addColumn<QString>("planted");
	QTest::addColumn<QString>("swapped");
	QTest::addColumn<QString>("fault");
	QTest::addColumn<QString>("error");

	QTest::newRow("link planted, good package") << "link" << "" << "" << "";
	QTest::newRow("link planted, bad signature") << "link" << "" << "signature" << "signature_invalid";
	QTest::newRow("link planted, damaged package") << "link" << "" << "digest" << "verify_failed";
	QTest::newRow("file swapped in while receiving, good package")
		<< "" << "file" << "" << "cannot_replace";
	QTest::newRow("file swapped in while receiving, bad signature")
		<< "" << "file" << "signature" << "signature_invalid";
	QTest::newRow("link swapped in while receiving, good package")
		<< "" << "link" << "" << "cannot_replace";
	QTest::newRow("link swapped in while receiving, bad signature")
		<< "" << "link" << "signature" << "signature_invalid";
}

void TestUpdatePlacement::plantedOrSwapped()
{
	QFETCH(QString, planted);
	QFETCH(QString, swapped);
	QFETCH(QString, fault);
	QFETCH(QString, error);

	const QByteArray package = packageOf(256 << 10);
	QVERIFY(server_->publish("0.1.95", package, fault == "signature" ? "0.1.96" : QString()));
	const QString name = server_->packageName("0.1.95");
	if (fault == "digest")
		QVERIFY(server_->write(name, packageOf(package.size() - 1) + "x"));
	const QString part = server_->programDir() + "/" + partName;
	if (planted == "link")
		QVERIFY(QFile::link(victim_, part));
	if (!swapped.isEmpty())
		server_->service().releases().hold_after(name.toStdString(), package.size() / 2);
	updater_ = std::make_unique<Updater>(server_->config());
	QSignalSpy logged(updater_.get(), &Updater::log);

	updater_->check();
	QTRY_COMPARE_WITH_TIMEOUT(updater_->state(), QString("available"), stepMs);
	updater_->install();
	if (!swapped.isEmpty()) {
		/* Half of it is in: another program puts something else in
		 * its place. */
		QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(part).size(), package.size() / 2, stepMs);
		QVERIFY(renameOver(part, swapped, victim_));
		server_->service().releases().go_on();
	}
	QVERIFY(QTest::qWaitFor([this] { return updater_->state() != "downloading"; }, stepMs));

	QCOMPARE(updater_->state(), error.isEmpty() ? QString("ready") : QString("error"));
	QCOMPARE(updater_->error(), error);
	QCOMPARE(contentOf(victim_), victimBytes);
	QCOMPARE(QFileInfo(victim_).permissions() & 0x7777,
		 QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
				    QFile::WriteUser));
	QVERIFY(!QFileInfo(server_->program()).isSymLink());
	QCOMPARE(contentOf(server_->program()), error.isEmpty() ? package : oldProgram);
	QCOMPARE(filesIn(server_->programDir()), QStringList{"SulvanIlo.AppImage"});
	if (error == "cannot_replace")
		QVERIFY(logged.contains(QVariantList{
			"update: 0.1.95: its file was changed before it was put in place"}));
}

void TestUpdatePlacement::linkPlantedForTheInstaller()
{
	QTemporaryDir temp;
	const ScopedVariable tmp("TMPDIR", QFile::encodeName(temp.path()));
	QVERIFY(server_->publish("0.1.95", packageOf(4096)));
	QVERIFY(QFile::link(victim_, temp.filePath("SulvanIlo-update.exe.part")));
	Updater::Config config = server_->config();
	config.appImagePath.clear();
	config.installDir = "/opt/sulvan-ilo";
	updater_ = std::make_unique<Updater>(config);

	QCOMPARE(checkAndInstall(), QString("ready"));
	QCOMPARE(contentOf(victim_), victimBytes);
	const QString installer = temp.filePath("SulvanIlo-0.1.95-setup.exe");
	QVERIFY(!QFileInfo(installer).isSymLink());
	QCOMPARE(contentOf(installer), packageOf(4096));
	QCOMPARE(filesIn(temp.path()), QStringList{"SulvanIlo-0.1.95-setup.exe"});
}

/* A large package, and another program that swaps a file in the moment
 * anything reads the received package back by its name: what it swaps in
 * is never installed, and nothing reads it back. */
void TestUpdatePlacement::swappedAsSoonAsReadBack()
{
	const QByteArray package = packageOf(32 << 20);
	QVERIFY(server_->publish("0.1.95", package));
	const QString part = server_->programDir() + "/" + partName;
	ReadWatch watch(server_->programDir(), partName,
			[&] { QVERIFY(renameOver(part, "file", QString())); });
	QVERIFY(watch.ok());
	updater_ = std::make_unique<Updater>(server_->config());

	QCOMPARE(checkAndInstall(), QString("ready"));
	QCoreApplication::processEvents();
	QCOMPARE(QCryptographicHash::hash(contentOf(server_->program()), QCryptographicHash::Sha256),
		 QCryptographicHash::hash(package, QCryptographicHash::Sha256));
	QCOMPARE(watch.reads(), 0);
}

void TestUpdatePlacement::folderWithAccents_data()
{
	QTest::addColumn<QString>("path");
	QTest::newRow("folder") << QString::fromUtf8("Téléchargements/SulvanIlo.AppImage");
	QTest::newRow("file") << QString::fromUtf8("Applis/Sulvan Ilo é.AppImage");
}

void TestUpdatePlacement::folderWithAccents()
{
	QFETCH(QString, path);
	const QString program = server_->programDir() + "/" + path;
	QVERIFY(QDir().mkpath(QFileInfo(program).path()));
	QVERIFY(writeFile(program, oldProgram));
	QVERIFY(server_->publish("0.1.95", packageOf(4096)));
	Updater::Config config = server_->config();
	config.appImagePath = program;
	updater_ = std::make_unique<Updater>(config);

	QCOMPARE(checkAndInstall(), QString("ready"));
	QCOMPARE(updater_->error(), QString());
	QCOMPARE(contentOf(program), packageOf(4096));
	QCOMPARE(filesIn(QFileInfo(program).path()), QStringList{QFileInfo(program).fileName()});
}

QTEST_GUILESS_MAIN(TestUpdatePlacement)
#include "tst_updateplacement.moc"
