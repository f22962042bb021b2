/*
 * Makes the updater's GET requests with one set of headers, trust and redirect rules. get()
 * prepares a request and judges each redirect; fetch() builds on it, collects a small body in
 * memory and reports once through a callback. The allowed hosts are applied to redirects and to
 * the final address, but the first address is not tested here: callers ask allowed() beforehand.
 */
#include "updatenetwork.h"

#include "servicetrust.h"
#include "urlpolicy.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

namespace {

constexpr int transferTimeoutMs = 30000;

} // namespace

UpdateNetwork::UpdateNetwork(const QString &version, const QStringList &allowedHosts,
			     bool allowUnencrypted, QObject *parent)
	: QObject(parent),
	  userAgent_(QStringLiteral("Sulvan Ilo/%1").arg(version)),
	  hosts_(allowedHosts),
	  allowUnencrypted_(allowUnencrypted)
{
}

void UpdateNetwork::trustWith(const QString &caFile)
{
	tls_ = servicetrust::configuration(caFile);
}

bool UpdateNetwork::allowed(const QUrl &url) const
{
	return release::urlAllowed(url, hosts_, allowUnencrypted_);
}

QNetworkReply *UpdateNetwork::get(const QUrl &url)
{
	QNetworkRequest request(url);
	// Under this policy a redirect waits until redirectAllowed is emitted, which the handler below
	// does.
	request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
			     QNetworkRequest::UserVerifiedRedirectPolicy);
	request.setHeader(QNetworkRequest::UserAgentHeader, userAgent_);
	request.setTransferTimeout(transferTimeoutMs);
	// The configuration is copied into each request, so trustWith() affects only requests made
	// after it.
	request.setSslConfiguration(tls_);
	QNetworkReply *reply = network_.get(request);
	/* Each hop is checked before it is followed: nothing is fetched from
	 * a host that isn't allowed. */
	connect(reply, &QNetworkReply::redirected, reply, [this, reply](const QUrl &to) {
		if (release::redirectAllowed(reply->url(), to, hosts_, allowUnencrypted_))
			emit reply->redirectAllowed();
		else
			reply->abort();
	});
	return reply;
}

void UpdateNetwork::fetch(const QUrl &url, qint64 maxBytes, QObject *context, Done done)
{
	QNetworkReply *reply = get(url);
	// Both handlers outlive this function, so they share the body and the flag through counted
	// pointers.
	auto body = std::make_shared<QByteArray>();
	auto tooLarge = std::make_shared<bool>(false);
	connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge, maxBytes] {
		body->append(reply->readAll());
		if (body->size() > maxBytes) {
			*tooLarge = true;
			// The flag must be set before abort(), which itself leads to finished; otherwise the
			// result would be reported as Failed.
			reply->abort();
		}
	});
	// Becomes null when context is destroyed. The reply is still deleted then, but done, which may
	// use that object, isn't called.
	QPointer<QObject> guard(context);
	connect(reply, &QNetworkReply::finished, this,
		[this, reply, body, tooLarge, guard, done = std::move(done)] {
			reply->deleteLater();
			if (!guard)
				return;
			if (*tooLarge) {
				done(Fetched::TooLarge, {});
				return;
			}
			// abort() closes the reply, and a closed device can't be read.
			if (reply->isOpen())
				body->append(reply->readAll());
			const bool ok = reply->error() == QNetworkReply::NoError && allowed(reply->url());
			done(ok ? Fetched::Ok : Fetched::Failed, ok ? *body : QByteArray());
		});
}
