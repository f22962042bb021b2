#include "packagedownload.h"

#include "updatenetwork.h"

#include <QNetworkReply>

namespace {

/* What the reply may hold unread: enough for the disk to keep up, little
 * enough to keep memory flat. */
constexpr qint64 replyBufferBytes = 4 << 20;
/* What is moved from the reply to the file at a time. */
constexpr qsizetype chunkBytes = 256 << 10;

} // namespace

PackageDownload::PackageDownload(QObject *parent)
	: QObject(parent), chunk_(chunkBytes, Qt::Uninitialized)
{
}

PackageDownload::~PackageDownload()
{
	if (!reply_)
		return;
	reply_->disconnect(this);
	reply_->abort();
	reply_->deleteLater();
	part_.remove();
}

bool PackageDownload::start(UpdateNetwork &network, const QUrl &url, const QString &partPath,
			    qint64 cap)
{
	part_.setFileName(partPath);
	if (!part_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
		return false;
	network_ = &network;
	cap_ = cap;
	written_ = 0;
	failed_ = false;
	reply_ = network.get(url);
	reply_->setReadBufferSize(replyBufferBytes);
	connect(reply_, &QNetworkReply::readyRead, this, &PackageDownload::writeAvailable);
	connect(reply_, &QNetworkReply::finished, this, &PackageDownload::end);
	return true;
}

void PackageDownload::writeAvailable()
{
	if (failed_)
		return;
	const qint64 before = written_;
	qint64 n = 0;
	while ((n = reply_->read(chunk_.data(), chunk_.size())) > 0) {
		written_ += n;
		if (part_.write(chunk_.constData(), n) != n || written_ > cap_) {
			failed_ = true;
			reply_->abort();
			return;
		}
	}
	if (written_ != before)
		emit progress(written_,
			      reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong());
}

void PackageDownload::end()
{
	if (reply_->isOpen())
		writeAvailable();
	QNetworkReply *reply = std::exchange(reply_, nullptr);
	reply->deleteLater();
	const bool ok = !failed_ && reply->error() == QNetworkReply::NoError &&
			network_->allowed(reply->url());
	part_.close();
	if (!ok)
		part_.remove();
	emit finished(ok);
}
