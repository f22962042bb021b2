// The user's browser at the service's sign-in page, for the tests: it
// follows the page's redirects one by one (https to the service, then
// http to the program's loopback listener), trusting the service's CA.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QUrl>

#include <memory>

/* The status of the last page (the one that no longer redirects), or -1
 * when a page did not come within timeoutMs or there were more than five
 * redirects. */
inline int browseSignIn(QUrl url, const QString &caFile, int timeoutMs)
{
	QNetworkAccessManager browser;
	QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
	tls.addCaCertificates(QSslCertificate::fromPath(caFile));
	for (int hop = 0; hop < 5; ++hop) {
		QNetworkRequest request(url);
		request.setSslConfiguration(tls);
		request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
				     QNetworkRequest::ManualRedirectPolicy);
		std::unique_ptr<QNetworkReply> reply(browser.get(request));
		if (!QTest::qWaitFor([&] { return reply->isFinished(); }, timeoutMs))
			return -1;
		const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
		const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
		if (next.isEmpty())
			return status;
		url = url.resolved(next);
	}
	return -1;
}
