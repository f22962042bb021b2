// The download of a package into its file: each chunk written (and so
// hashed) as it arrives (the package is never held in memory; the reply's
// buffer is bounded, so a slow disk holds the network back), the file
// capped in size, progress reported. Interface thread only.
#pragma once

#include <QByteArray>
#include <QObject>

class PackageFile;
class QNetworkReply;
class QUrl;
class UpdateNetwork;

class PackageDownload : public QObject
{
	Q_OBJECT

public:
	/* 600 MiB: no package of the program comes near it. */
	static constexpr qint64 defaultCap = 629145600;

	explicit PackageDownload(QObject *parent = nullptr);
	/* Aborts a download that still runs. */
	~PackageDownload() override;

	/* Starts the GET into file, which must outlive the download. */
	void start(UpdateNetwork &network, const QUrl &url, PackageFile &file,
		   qint64 cap = defaultCap);
	bool running() const { return reply_ != nullptr; }

signals:
	/* received bytes written of the total that the server announced
	 * (below 1 when unknown), after each chunk. */
	void progress(qint64 received, qint64 total);
	/* The end: ok with every byte of the package in the file; otherwise
	 * the file holds a part of it, or other bytes. */
	void finished(bool ok);

private:
	void writeAvailable();
	void end();

	QByteArray chunk_;
	QNetworkReply *reply_ = nullptr;
	UpdateNetwork *network_ = nullptr;
	PackageFile *file_ = nullptr;
	qint64 cap_ = defaultCap;
	bool failed_ = false;
};
