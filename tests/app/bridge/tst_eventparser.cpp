// The core's events read in the order the core sent them: a short one on
// the core's thread as it comes, a long one on the parser's thread, and
// every one after it there too until it has caught up; stopping delivers
// what was taken. Of the whole lists that wait, the newest alone is read,
// and stopping never waits on one being read.
#include "eventparser.h"

#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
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

/* A whole list as the core writes it ("ev" first), its number n. */
QByteArray listText(const char *name, int n, qsizetype padding = 0)
{
	return QByteArray("{\"ev\":\"") + name + "\",\"n\":" + QByteArray::number(n) +
	       ",\"pad\":\"" + QByteArray(padding, 'x') + "\"}";
}

/* Notes each event delivered in seen: its name (with its "n" when it has
 * one), its thread, its size. */
EventParser::Deliver noting(Seen &seen)
{
	return [&seen](QJsonObject ev, const QByteArray &text, EventParser::Mark) {
		std::lock_guard<std::mutex> g(seen.lock);
		const QString n = ev.contains("n") ? QString::number(ev.value("n").toInt()) : QString();
		seen.names << ev.value("ev").toString() + n;
		seen.threads << QThread::currentThread();
		seen.longest = std::max(seen.longest, text.size());
	};
}

/* Something a thread waits on until another opens it. */
struct Gate {
	std::promise<void> opened;
	std::shared_future<void> open = opened.get_future().share();
};

} // namespace

class TestEventParser : public QObject
{
	Q_OBJECT

private slots:
	void shortEventsAreReadAsTheyCome();
	void noEventOvertakesALongOne();
	void theNewestOfTheWaitingListsAloneIsRead();
	void aStopNeverWaitsOnAListBeingRead();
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

void TestEventParser::theNewestOfTheWaitingListsAloneIsRead()
{
	Seen seen;
	std::vector<EventParser::Mark> marks;
	Gate held;
	auto reached = std::make_shared<std::promise<void>>();
	EventParser parser([&](QJsonObject ev, const QByteArray &text, EventParser::Mark mark) {
		if (ev.value("ev").toString() == QLatin1String("long")) {
			reached->set_value();
			held.open.wait();
		}
		noting(seen)(ev, text, mark);
		marks.push_back(mark);
	});
	/* The parser's thread is busy with a long event while three lists of
	 * contacts, two of the directory and other events come. */
	parser.take(eventText("long", EventParser::LongText).constData());
	reached->get_future().wait();
	for (int n = 1; n <= 3; n++) {
		parser.take(listText("contacts.changed", n, n == 2 ? EventParser::LongText : 0).constData());
		parser.take(eventText(QString("between%1").arg(n)).constData());
	}
	parser.take(listText("directory.changed", 1).constData());
	parser.take(listText("directory.changed", 2).constData());
	held.opened.set_value();
	const auto delivered = [&seen] {
		std::lock_guard<std::mutex> g(seen.lock);
		return seen.names.size();
	};
	QTRY_COMPARE_WITH_TIMEOUT(delivered(), 6, 60000);
	parser.stop();

	std::lock_guard<std::mutex> g(seen.lock);
	QCOMPARE(seen.names, (QStringList{"long", "between1", "between2", "contacts.changed3",
					 "between3", "directory.changed2"}));
	/* What was delivered is the newest of its name. */
	for (const EventParser::Mark &mark : marks)
		QVERIFY(!parser.superseded(mark));
	QVERIFY(marks.at(3).kind >= 0);
	QCOMPARE(marks.at(0).kind, -1);
}

void TestEventParser::aStopNeverWaitsOnAListBeingRead()
{
	Seen seen;
	/* Shared with the reader, which may outlive the test's parser. */
	auto held = std::make_shared<Gate>();
	auto reached = std::make_shared<std::promise<void>>();
	auto first = std::make_shared<std::once_flag>();
	EventParser::Read read = [held, reached, first](const QByteArray &text) {
		const QJsonObject ev = EventParser::readJson(text);
		if (ev.value("ev").toString() == QLatin1String("contacts.changed"))
			std::call_once(*first, [&] {
				reached->set_value();
				held->open.wait();
			});
		return ev;
	};
	auto parser = std::make_unique<EventParser>(noting(seen), read);
	parser->take(listText("contacts.changed", 1, EventParser::LongText).constData());
	parser->take(eventText("after").constData());
	reached->get_future().wait();

	/* The list is being read (and would be for ever): the stop ends
	 * anyway, with the event after it delivered and the list not. */
	std::future<void> stopped = std::async(std::launch::async, [&] { parser->stop(); });
	const bool ended = stopped.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
	held->opened.set_value();
	QVERIFY(ended);
	{
		std::lock_guard<std::mutex> g(seen.lock);
		QCOMPARE(seen.names, QStringList{"after"});
	}
	/* The parser goes while the list's reading ends alone, delivering
	 * nothing; a parser taken again reads as before. */
	parser->take(eventText("again").constData());
	parser->take(listText("contacts.changed", 2, EventParser::LongText).constData());
	parser->stop();
	parser.reset();
	std::lock_guard<std::mutex> g(seen.lock);
	QCOMPARE(seen.names, (QStringList{"after", "again"}));
}

QTEST_GUILESS_MAIN(TestEventParser)
#include "tst_eventparser.moc"
