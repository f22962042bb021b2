// The network of the screens' engine: what a screen loads by address (the
// pictures of messages) goes out as the core's requests to the service do:
// verified against the service's trust (servicetrust.h) and the server's
// host name, with the program's user agent, at most 5 redirects and never
// from https to http, and a 30 s transfer timeout. It keeps why the last
// fetch of an address failed, for the screen to say. Any thread: the
// engine makes a manager for each thread that loads.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>

class ScreenNetwork : public QQmlNetworkAccessManagerFactory
{
public:
	/* Why the last fetch of an address failed. */
	enum class Failure {
		None,        /* it did not, or was never tried */
		Untrusted,   /* the server's certificate (or its name) is refused */
		Unreachable, /* no connection, or no answer in time */
		Missing,     /* the server has no such file (404, 410) */
		Refused,     /* another HTTP error or a redirect not followed */
		Other,
	};

	/* Each manager made trusts the system's authorities and those of
	 * the service's CA file as servicetrust::caFile() names it then. */
	explicit ScreenNetwork(const QString &userAgent);

	QNetworkAccessManager *create(QObject *parent) override;
	Failure failure(const QUrl &url) const;

	/* The one of the program's engines, with the program's version. */
	static ScreenNetwork &shared();

private:
	class Manager;

	void record(const QUrl &url, Failure failure);

	const QString userAgent_;
	mutable QMutex lock_;
	QHash<QUrl, Failure> failures_;  /* guarded by lock_ */
	QList<QUrl> order_;              /* guarded by lock_, oldest first */
};
