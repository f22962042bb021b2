// The core's events read in the order the core sent them: a short one on
// the core's thread as it comes, a long one on the parser's thread, and
// every one after it there too until it has caught up; stopping delivers
// what was taken.
#include "eventparser.h"

#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <mutex>

namespace {

struct Seen {
	std::mutex lock;
	QStringList names;
	QList<QThread *> threads;
	qsizetype longest = 0;
};

QByteArray eventText(const QString &name, qsizetype padding = 0)
{
	return QJsonDocument(QJsonObject{{"ev", name},
					 {"pad", QString(padding, 'x')}})
		.toJson(QJsonDocument::Compact);
}

/* Notes each event delivered in seen: its name, its thread, its size. */
EventParser::Deliver noting(Seen &seen)
{
	return [&seen](QJsonObject ev, const QByteArray &text) {
		std::lock_guard<std::mutex> g(seen.lock);
		seen.names << ev.value("ev").toString();
		seen.threads << QThread::currentThread();
		seen.longest = std::max(seen.longest, text.size());
	};
}

} // namespace

class TestEventParser : public QObject
{
	Q_OBJECT

private slots:
	void shortEventsAreReadAsTheyCome();
	void noEventOvertakesALongOne();
};

void TestEventParser::shortEventsAreReadAsTheyCome()
{
	Seen seen;
	EventParser parser(noting(seen));
	for (const char *name : {"a", "b", "c"})
		parser.take(eventText(name).constData());
	QCOMPARE(seen.names, QStringList({"a", "b", "c"}));
	for (QThread *t : seen.threads)
		QCOMPARE(t, QThread::currentThread());
	parser.stop();
}

void TestEventParser::noEventOvertakesALongOne()
{
	Seen seen;
	EventParser parser(noting(seen));
	const QByteArray longText = eventText("long", EventParser::LongText);
	for (int round = 0; round < 2; round++) {
		parser.take(eventText("before").constData());
		parser.take(longText.constData());
		for (int i = 0; i < 50; i++)
			parser.take(eventText(QString("after%1").arg(i)).constData());
		/* What was taken is delivered before the parser stops. */
		parser.stop();
		std::lock_guard<std::mutex> g(seen.lock);
		QCOMPARE(seen.names.size(), 52);
		QCOMPARE(seen.names.value(0), QString("before"));
		QCOMPARE(seen.names.value(1), QString("long"));
		for (int i = 0; i < 50; i++)
			QCOMPARE(seen.names.value(2 + i), QString("after%1").arg(i));
		QCOMPARE(seen.threads.value(0), QThread::currentThread());
		QVERIFY(seen.threads.value(1) != QThread::currentThread());
		QCOMPARE(seen.longest, longText.size());
		seen.names.clear();
		seen.threads.clear();
	}
}

QTEST_GUILESS_MAIN(TestEventParser)
#include "tst_eventparser.moc"
