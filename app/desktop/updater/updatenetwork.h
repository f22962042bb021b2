// Every request of the updater: GET with its user agent, the service's
// trust (servicetrust.h), a 30 s transfer timeout, redirects followed only
// to allowed addresses (never from https to http), and small files read
// whole up to a size limit.
// Interface thread only.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkReply;

class UpdateNetwork : public QObject
{
	Q_OBJECT

public:
	UpdateNetwork(const QString &version, const QStringList &allowedHosts,
		      bool allowUnencrypted, QObject *parent = nullptr);

	/* The authorities the servers are verified against: the system's
	 * and those of the PEM file at caFile (none added when empty). */
	void trustWith(const QString &caFile);
	bool allowed(const QUrl &url) const;
	/* A GET of the address; the caller owns the reply (deleteLater). */
	QNetworkReply *get(const QUrl &url);

	enum class Fetched {
		Ok,       /* at an allowed final address, within the limit */
		Failed,   /* network, TLS or HTTP error, timeout, or a final
			   * address that isn't allowed */
		TooLarge, /* the body passed the limit: not what was asked for */
	};
	using Done = std::function<void(Fetched result, const QByteArray &body)>;
	/* GETs a small file; a body larger than maxBytes aborts the request.
	 * done runs once, on this thread, unless context is gone; body is
	 * empty unless the result is Ok. */
	void fetch(const QUrl &url, qint64 maxBytes, QObject *context, Done done);

private:
	QNetworkAccessManager network_;
	QString userAgent_;
	QStringList hosts_;
	bool allowUnencrypted_;
	QSslConfiguration tls_ = QSslConfiguration::defaultConfiguration();
};
