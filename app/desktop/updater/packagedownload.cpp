#include "packagedownload.h"

#include "packagefile.h"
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
}

void PackageDownload::start(UpdateNetwork &network, const QUrl &url, PackageFile &file,
			    qint64 cap)
{
	network_ = &network;
	file_ = &file;
	cap_ = cap;
	failed_ = false;
	reply_ = network.get(url);
	reply_->setReadBufferSize(replyBufferBytes);
	connect(reply_, &QNetworkReply::readyRead, this, &PackageDownload::writeAvailable);
	connect(reply_, &QNetworkReply::finished, this, &PackageDownload::end);
}

void PackageDownload::writeAvailable()
{
	if (failed_)
		return;
	const qint64 before = file_->size();
	qint64 n = 0;
	while ((n = reply_->read(chunk_.data(), chunk_.size())) > 0) {
		if (!file_->write(chunk_.constData(), n) || file_->size() > cap_) {
			failed_ = true;
			reply_->abort();
			return;
		}
	}
	if (file_->size() != before)
		emit progress(file_->size(),
			      reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong());
}

void PackageDownload::end()
{
	if (reply_->isOpen())
		writeAvailable();
	QNetworkReply *reply = std::exchange(reply_, nullptr);
	reply->deleteLater();
	emit finished(!failed_ && reply->error() == QNetworkReply::NoError &&
		      network_->allowed(reply->url()));
}
