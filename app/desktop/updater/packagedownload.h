// The download of a package to its part file: each chunk written as it
// arrives (the package is never held in memory; the reply's buffer is
// bounded, so a slow disk holds the network back), the file capped in
// size, progress reported. Interface thread only.
#pragma once

#include <QFile>
#include <QObject>

class QNetworkReply;
class UpdateNetwork;

class PackageDownload : public QObject
{
	Q_OBJECT

public:
	/* 600 MiB: no package of the program comes near it. */
	static constexpr qint64 defaultCap = 629145600;

	explicit PackageDownload(QObject *parent = nullptr);
	~PackageDownload() override;

	/* Opens partPath for writing (truncated) and starts the GET; false,
	 * with nothing started, when the file can't be opened. */
	bool start(UpdateNetwork &network, const QUrl &url, const QString &partPath,
		   qint64 cap = defaultCap);
	bool running() const { return reply_ != nullptr; }

signals:
	/* received bytes written of the total that the server announced
	 * (below 1 when unknown), after each chunk. */
	void progress(qint64 received, qint64 total);
	/* The end: ok with the part file complete and closed; otherwise the
	 * part file has been deleted. */
	void finished(bool ok);

private:
	void writeAvailable();
	void end();

	QFile part_;
	QByteArray chunk_;
	QNetworkReply *reply_ = nullptr;
	UpdateNetwork *network_ = nullptr;
	qint64 cap_ = defaultCap;
	qint64 written_ = 0;
	bool failed_ = false;
};
