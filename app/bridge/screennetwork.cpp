#include "screennetwork.h"

#include "heaptrim.h"
#include "picturehosts.h"
#include "servicetrust.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int transferTimeoutMs = 30000;
constexpr int redirectsMax = 5;
/* Addresses kept (why they failed, that the user asked for them), the
 * latest ones. */
constexpr qsizetype kept = 256;

ScreenNetwork::Failure failureOf(const QNetworkReply &reply)
{
	using Failure = ScreenNetwork::Failure;
	switch (reply.error()) {
	case QNetworkReply::NoError:
		/* A redirect that ends the load was not followed (one too
		 * many). */
		return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 == 3
			       ? Failure::Refused
			       : Failure::None;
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

/* Where a request stands in its load: the address the screen asked for,
 * the redirects followed to get here, and the load's end. */
struct ScreenNetwork::Hop {
	QUrl origin;
	int redirects = 0;
	QDeadlineTimer deadline;
	bool refused = false;  /* a redirect not followed: nothing is sent */
};

/* One request in flight, beside its reply: its bounds, the judgement of
 * the redirect it ends in, and what stopped it. */
class ScreenNetwork::Load : public QObject
{
public:
	Load(Manager &manager, QNetworkReply *reply, const Hop &hop);
	/* Goes with its reply: what a load that was stopped held (up to a
	 * message's files) is handed back to the system, not kept by the
	 * allocator. */
	~Load() override
	{
		if (stopped_ != Failure::None)
			trimFreedHeap();
	}

private:
	void stop(Failure why)
	{
		if (stopped_ != Failure::None || reply_.isFinished())
			return;
		stopped_ = why;
		reply_.abort();
	}
	void finished();
	/* None when the redirect to `to` is followed, else why not. */
	Failure judge(const QUrl &to) const;

	Manager &manager_;
	ScreenNetwork &network_;
	QNetworkReply &reply_;
	const Hop hop_;
	QTimer whole_;
	Failure stopped_ = Failure::None;
};

/* Redirects are not followed inside a reply: the image reader asks for
 * the target itself, and that request comes here judged (the hop that
 * its address was expected as). */
class ScreenNetwork::Manager : public QNetworkAccessManager
{
public:
	Manager(ScreenNetwork &network, QObject *parent)
		: QNetworkAccessManager(parent), network_(network),
		  tls_(servicetrust::configuration(servicetrust::caFile()))
	{
		setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
		setTransferTimeout(transferTimeoutMs);
	}

	ScreenNetwork &network() { return network_; }
	/* The next request for url is a redirect's, at hop. The reader asks
	 * for it at once: one it never asks for is not kept for long. */
	void expect(const QUrl &url, const Hop &hop)
	{
		if (hops_.size() >= kept)
			hops_.clear();
		hops_.insert(url, hop);
	}

protected:
	QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
				     QIODevice *outgoing) override
	{
		QNetworkRequest request(original);
		const QUrl url = original.url();
		const bool web = url.scheme() == QLatin1String("https") ||
				 url.scheme() == QLatin1String("http");
		if (!web)
			return QNetworkAccessManager::createRequest(op, request, outgoing);
		const Hop hop = hops_.contains(url)
			? hops_.take(url)
			: Hop{url, 0, QDeadlineTimer(network_.bounds_.wholeMs), false};
		/* Refused without a byte sent: an address no request may
		 * reach fails at once. */
		if (hop.refused)
			return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl(QStringLiteral("refused:"))),
								    outgoing);
		request.setSslConfiguration(tls_);
		request.setHeader(QNetworkRequest::UserAgentHeader, network_.userAgent_);
		QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoing);
		new Load(*this, reply, hop);
		return reply;
	}

private:
	ScreenNetwork &network_;
	const QSslConfiguration tls_;
	QHash<QUrl, Hop> hops_;  /* expected redirects, this thread's */
};

ScreenNetwork::Load::Load(Manager &manager, QNetworkReply *reply, const Hop &hop)
	: QObject(reply), manager_(manager), network_(manager.network()), reply_(*reply), hop_(hop)
{
	const Bounds &bounds = network_.bounds_;
	whole_.setSingleShot(true);
	connect(&whole_, &QTimer::timeout, this, [this] { stop(Failure::TooSlow); });
	whole_.start(std::max<qint64>(0, hop.deadline.remainingTime()));
	/* A length announced is judged before the body comes; a body
	 * without one (chunked), once it holds a byte more than it may: the
	 * reply then reads no more, and tells what it holds once the bytes
	 * on their way are in (it says nothing while more come). */
	reply->setReadBufferSize(bounds.bytesMax + 1);
	connect(reply, &QNetworkReply::metaDataChanged, this, [this, &bounds] {
		bool known = false;
		const qint64 length = reply_.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
		if (known && length > bounds.bytesMax)
			stop(Failure::TooLarge);
	});
	connect(reply, &QNetworkReply::readyRead, this, [this, &bounds] {
		if (reply_.bytesAvailable() > bounds.bytesMax)
			stop(Failure::TooLarge);
	});
	/* Connected before the engine's loader connects: the failure is
	 * known when the screen learns that the load failed, and the hop
	 * expected before the reader asks for the redirect's target. */
	connect(reply, &QNetworkReply::finished, this, &Load::finished);
}

void ScreenNetwork::Load::finished()
{
	whole_.stop();
	const QUrl target = reply_.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
	if (stopped_ == Failure::None && reply_.error() == QNetworkReply::NoError && target.isValid()) {
		const QUrl to = reply_.url().resolved(target);
		const Failure why = judge(to);
		manager_.expect(to, {hop_.origin, hop_.redirects + 1, hop_.deadline, why != Failure::None});
		network_.record(hop_.origin, why);
		return;
	}
	network_.record(hop_.origin, stopped_ != Failure::None ? stopped_ : failureOf(reply_));
}

ScreenNetwork::Failure ScreenNetwork::Load::judge(const QUrl &to) const
{
	const QString scheme = to.scheme();
	const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
	const bool lessSafe = reply_.url().scheme() == QLatin1String("https") && scheme != QLatin1String("https");
	if (!web || lessSafe || hop_.redirects >= redirectsMax)
		return Failure::Refused;
	return network_.followed(hop_.origin, to) ? Failure::None : Failure::Held;
}

void ScreenNetwork::Recent::put(const QUrl &url, Failure value)
{
	if (!values.contains(url))
		order.append(url);
	values.insert(url, value);
	while (order.size() > kept)
		values.remove(order.takeFirst());
}

void ScreenNetwork::Recent::remove(const QUrl &url)
{
	if (values.remove(url))
		order.removeOne(url);
}

ScreenNetwork::ScreenNetwork(const QString &userAgent) : ScreenNetwork(userAgent, Bounds())
{
}

ScreenNetwork::ScreenNetwork(const QString &userAgent, Bounds bounds)
	: userAgent_(userAgent), bounds_(bounds)
{
}

QNetworkAccessManager *ScreenNetwork::create(QObject *parent)
{
	return new Manager(*this, parent);
}

void ScreenNetwork::setServiceUrls(const QStringList &urls)
{
	QMutexLocker locked(&lock_);
	serviceUrls_ = urls;
}

bool ScreenNetwork::loadsByItself(const QUrl &url) const
{
	QMutexLocker locked(&lock_);
	return picturehosts::loadsByItself(url, serviceUrls_);
}

void ScreenNetwork::askedFor(const QUrl &url)
{
	QMutexLocker locked(&lock_);
	asked_.put(url, Failure::None);
}

bool ScreenNetwork::followed(const QUrl &from, const QUrl &to) const
{
	QMutexLocker locked(&lock_);
	return asked_.values.contains(from) || picturehosts::loadsByItself(to, serviceUrls_);
}

void ScreenNetwork::record(const QUrl &url, Failure failure)
{
	QMutexLocker locked(&lock_);
	if (failure == Failure::None)
		failures_.remove(url);
	else
		failures_.put(url, failure);
}

ScreenNetwork::Failure ScreenNetwork::failure(const QUrl &url) const
{
	QMutexLocker locked(&lock_);
	return failures_.values.value(url, Failure::None);
}

ScreenNetwork &ScreenNetwork::shared()
{
	static ScreenNetwork network(QStringLiteral("Sulvan Ilo/%1").arg(QStringLiteral(SVILO_APP_VERSION)));
	return network;
}
