// The network of the screens' engine: what a screen loads by address (the
// pictures of messages) goes out as the core's requests to the service do:
// verified against the service's trust (servicetrust.h) and the server's
// host name, with the program's user agent, at most 5 redirects and never
// from https to http, and a 30 s transfer timeout (nothing received). A
// load is bounded as a whole: a body larger than a message's attachment
// may be, or one that still comes after a minute, is stopped, and what it
// held is let go. A redirect is judged before its target is asked for (the
// engine's image reader asks for it): followed only to where a picture
// loads by itself (picturehosts.h), or from an address the user asked for;
// any other is refused without a byte sent, and the picture waits for the
// user's click. It keeps why the last fetch of an address failed, for the
// screen to say. Any thread: the engine makes a manager for each thread
// that loads.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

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
		TooLarge,    /* more bytes than Bounds::bytesMax */
		TooSlow,     /* still coming after Bounds::wholeMs */
		Held,        /* redirected to where a picture waits for a click */
		Other,
	};

	/* What one load may take. */
	struct Bounds {
		/* The bytes a message's files may weigh in all (the service's
		 * own limit on attachments). */
		qint64 bytesMax = 10485760;
		int wholeMs = 60000;
	};

	/* Each manager made trusts the system's authorities and those of
	 * the service's CA file as servicetrust::caFile() names it then. */
	explicit ScreenNetwork(const QString &userAgent);
	ScreenNetwork(const QString &userAgent, Bounds bounds);

	QNetworkAccessManager *create(QObject *parent) override;
	Failure failure(const QUrl &url) const;

	/* The service's addresses, which redirects are judged by. */
	void setServiceUrls(const QStringList &urls);
	/* picturehosts::loadsByItself against the service's addresses. */
	bool loadsByItself(const QUrl &url) const;
	/* The user asked for the picture at url: its redirects are followed
	 * wherever they lead (never from https to http). */
	void askedFor(const QUrl &url);

	/* The one of the program's engines, with the program's version. */
	static ScreenNetwork &shared();

private:
	struct Hop;
	class Manager;
	class Load;

	/* The addresses of the latest entries, oldest first, at most a few
	 * hundred of them. */
	struct Recent {
		QHash<QUrl, Failure> values;
		QList<QUrl> order;
		void put(const QUrl &url, Failure value);
		void remove(const QUrl &url);
	};

	void watch(QNetworkReply *reply, const QUrl &url);
	bool followed(const QUrl &from, const QUrl &to) const;
	void record(const QUrl &url, Failure failure);

	const QString userAgent_;
	const Bounds bounds_;
	mutable QMutex lock_;
	Recent failures_;          /* guarded by lock_ */
	Recent asked_;             /* guarded by lock_; every value None */
	QStringList serviceUrls_;  /* guarded by lock_ */
};
