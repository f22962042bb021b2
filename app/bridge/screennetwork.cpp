#include "screennetwork.h"

#include "servicetrust.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

constexpr int transferTimeoutMs = 30000;
constexpr int redirectsMax = 5;
/* Failures kept, the latest ones. */
constexpr qsizetype failuresKept = 256;

ScreenNetwork::Failure failureOf(const QNetworkReply &reply)
{
	using Failure = ScreenNetwork::Failure;
	switch (reply.error()) {
	case QNetworkReply::NoError:
		return Failure::None;
	case QNetworkReply::SslHandshakeFailedError:
		return Failure::Untrusted;
	case QNetworkReply::ConnectionRefusedError:
	case QNetworkReply::RemoteHostClosedError:
	case QNetworkReply::HostNotFoundError:
	case QNetworkReply::TimeoutError:
	case QNetworkReply::OperationCanceledError:
	case QNetworkReply::TemporaryNetworkFailureError:
	case QNetworkReply::NetworkSessionFailedError:
	case QNetworkReply::ProxyConnectionRefusedError:
	case QNetworkReply::ProxyConnectionClosedError:
	case QNetworkReply::ProxyNotFoundError:
	case QNetworkReply::ProxyTimeoutError:
		return Failure::Unreachable;
	case QNetworkReply::ContentNotFoundError:
	case QNetworkReply::ContentGoneError:
		return Failure::Missing;
	case QNetworkReply::TooManyRedirectsError:
	case QNetworkReply::InsecureRedirectError:
		return Failure::Refused;
	default:
		break;
	}
	return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400
		       ? Failure::Refused
		       : Failure::Other;
}

} // namespace

class ScreenNetwork::Manager : public QNetworkAccessManager
{
public:
	Manager(ScreenNetwork &network, QObject *parent)
		: QNetworkAccessManager(parent), network_(network),
		  tls_(servicetrust::configuration(servicetrust::caFile()))
	{
		setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
		setTransferTimeout(transferTimeoutMs);
	}

protected:
	QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
				     QIODevice *outgoing) override
	{
		QNetworkRequest request(original);
		const bool web = request.url().scheme() == QLatin1String("https") ||
				 request.url().scheme() == QLatin1String("http");
		if (web) {
			request.setSslConfiguration(tls_);
			request.setHeader(QNetworkRequest::UserAgentHeader, network_.userAgent_);
			request.setMaximumRedirectsAllowed(redirectsMax);
		}
		QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoing);
		/* Connected before the engine's loader connects: the failure is
		 * known when the screen learns that the load failed. */
		if (web)
			connect(reply, &QNetworkReply::finished, reply, [this, reply, url = original.url()] {
				network_.record(url, failureOf(*reply));
			});
		return reply;
	}

private:
	ScreenNetwork &network_;
	const QSslConfiguration tls_;
};

ScreenNetwork::ScreenNetwork(const QString &userAgent) : userAgent_(userAgent)
{
}

QNetworkAccessManager *ScreenNetwork::create(QObject *parent)
{
	return new Manager(*this, parent);
}

void ScreenNetwork::record(const QUrl &url, Failure failure)
{
	QMutexLocker locked(&lock_);
	if (failure == Failure::None) {
		if (failures_.remove(url))
			order_.removeOne(url);
		return;
	}
	if (!failures_.contains(url))
		order_.append(url);
	failures_.insert(url, failure);
	while (order_.size() > failuresKept)
		failures_.remove(order_.takeFirst());
}

ScreenNetwork::Failure ScreenNetwork::failure(const QUrl &url) const
{
	QMutexLocker locked(&lock_);
	return failures_.value(url, Failure::None);
}

ScreenNetwork &ScreenNetwork::shared()
{
	static ScreenNetwork network(QStringLiteral("Sulvan Ilo/%1").arg(QStringLiteral(SVILO_APP_VERSION)));
	return network;
}
