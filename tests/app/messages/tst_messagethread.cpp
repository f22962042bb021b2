// The thread of the open conversation offscreen over the real bridge on the
// scripted core: rows that the view reuses while scrolling show their own
// message (side, text, files, meta line, opacity), the body drawn as a
// plain text becomes selectable under the pointer without a pixel moving,
// a text conversation in French in the dark theme at the smallest window
// (written as a picture for the eye), and pictures of the local service
// over real HTTPS: drawn, or saying why not.
#include "core_double.h"
#include "picturefiles.h"
#include "screen_test.h"
#include "service.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/* A loopback TCP port that refuses every connection: bound, never
 * listening, and so not taken by another test's server while it is held. */
class RefusingPort {
public:
	RefusingPort()
	{
		fd_ = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(a);
		if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
		    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) == 0)
			port_ = ntohs(a.sin_port);
	}
	~RefusingPort()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	RefusingPort(const RefusingPort &) = delete;
	RefusingPort &operator=(const RefusingPort &) = delete;
	int port() const { return port_; }

private:
	int fd_ = -1;
	int port_ = 0;
};

const QString textConv = QStringLiteral("sms:15145550100/15145550199");

/* One text conversation of the box that can send, as the list shows it. */
void oneTextConversation()
{
	deliver("sms.changed");
	const QJsonArray boxes{QJsonObject{{"did", "15145550100"}, {"can_send", true}, {"label", ""}}};
	CoreDouble::answer("sms.state", {{"ok", true}, {"data", QJsonObject{{"enabled", true}, {"mailboxes", boxes}}}});
	CoreDouble::answer("sms.list", {{"ok", true},
					{"data", QJsonObject{{"conversations", QJsonArray{QJsonObject{
						 {"id", textConv}, {"did", "15145550100"}, {"remote", "15145550199"},
						 {"last_at", 1700000100}}}}}}});
}

/* Text i of a conversation whose rows differ from one to the next: the
 * user's own every third, a file every fourth, sending every seventh, not
 * sent every eleventh, and a longer text every fifth. */
QJsonObject mixedText(int i)
{
	QJsonObject m{{"id", QStringLiteral("t%1").arg(i)}, {"out", i % 3 == 0}, {"created_at", 1700000000 + i},
		      {"body", i % 5 == 0 ? QStringLiteral("Text %1, long enough to wrap onto a second line of the "
							      "bubble, and a third at the narrowest window")
					    .arg(i)
				      : QStringLiteral("Text %1").arg(i)}};
	if (i % 4 == 0)
		m.insert("attachments", QJsonArray{QJsonObject{{"name", QStringLiteral("quote-%1.pdf").arg(i)},
							       {"type", "application/pdf"},
							       {"size", 1000 + i}}});
	if (i % 7 == 0)
		m.insert("status", "sending");
	else if (i % 11 == 0)
		m.insert("status", "failed");
	return m;
}

/* A message's file at an address of the service, as the service lists it. */
QJsonObject pictureAt(const QString &id, const QString &name, const std::string &url)
{
	return {{"id", id}, {"out", false}, {"created_at", 1700000000},
		{"attachments", QJsonArray{QJsonObject{{"name", name}, {"type", "image/png"}, {"size", 4096},
						       {"url", QString::fromStdString(url)}}}}};
}

/* The item's rectangle in the window. */
QRectF sceneRect(const QQuickItem *item)
{
	return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

class TestMessageThread : public ScreenTest
{
	Q_OBJECT

private slots:
	void reusedRowsShowTheirOwnMessage();
	void bodySelectableUnderThePointer();
	void bodySelectableAfterATouch();
	void frenchDarkAndSmall();
	void picturesSayWhyTheyDidNotLoad_data();
	void picturesSayWhyTheyDidNotLoad();
	void aPictureSentElsewhereWaitsForAClick();
	void olderTextsComeAboveAsTheUserGoesUp();
	void aWindowLeftFarBackGoesToTheNewestAtItsEnd();
	void textsThatDoNotFillTheViewBringOlderOnes();

private:
	/* The reply to "sms.messages": the texts of ids [from, to) (see
	 * mixedText) and the flags of the window. */
	static QJsonObject window(int from, int to, bool more, bool newer = false);
	/* Delivers "sms.changed" and answers the reload with w. */
	void reloadWith(const QJsonObject &w);
	/* The row of id in the view, and its top in the view (NAN when not
	 * shown). */
	qreal topOf(QQuickItem *thread, const QString &id);
	/* One wheel notch over the thread: up (n > 0) or down. */
	bool wheel(QQuickItem *thread, int n);
	/* Whether the thread shows its first row at the top ("showsFirst")
	 * or its last at the bottom ("showsLast"). */
	static bool shows(QQuickItem *thread, const char *edge);
	/* Notches one way (up: n > 0) until the thread shows that edge;
	 * false past steps of them. */
	bool wheelTo(QQuickItem *thread, const char *edge, int n, int steps = 200);
	/* The text conversation open on w at the smallest window, its newest
	 * in view; its thread. */
	QQuickItem *openWindow(const QJsonObject &w);
	QQuickItem *showPage(int width = 1000, int height = 640);
	/* Opens the text conversation with these texts and waits until its
	 * newest is in view. */
	QQuickItem *openTexts(const QJsonArray &messages);
	/* Each shown row against the text it shows; false, with the first
	 * difference logged, when one differs. */
	bool rowsMatch(QQuickItem *thread, const QJsonArray &messages);
};

QQuickItem *TestMessageThread::showPage(int width, int height)
{
	return showFilled(QStringLiteral("MessagesPage"), width, height, QStringLiteral("shown: true"));
}

QQuickItem *TestMessageThread::openTexts(const QJsonArray &messages)
{
	oneTextConversation();
	core_->openChat(textConv);
	CoreDouble::answer("sms.messages", {{"ok", true}, {"data", QJsonObject{{"messages", messages}}}});
	QQuickItem *thread = item("thread");
	if (!thread || !QTest::qWaitFor([&] {
		    return thread->property("count").toInt() == messages.size() &&
			   thread->property("atYEnd").toBool();
	    }))
		return nullptr;
	return QQuickTest::qWaitForPolish(window_) ? thread : nullptr;
}

bool TestMessageThread::rowsMatch(QQuickItem *thread, const QJsonArray &messages)
{
	int shown = 0;
	const auto *rows = thread->property("contentItem").value<QQuickItem *>();
	for (QQuickItem *row : rows->childItems()) {
		if (!row->isVisible() || !row->objectName().startsWith(QLatin1String("message-")))
			continue;
		const QRectF inView = thread->mapRectFromItem(row, QRectF(0, 0, row->width(), row->height()));
		if (inView.bottom() <= 0 || inView.top() >= thread->height())
			continue;
		++shown;
		const int i = row->property("index").toInt();
		if (row->objectName() != QStringLiteral("message-%1").arg(i) || i >= messages.size())
			return false;
		const QJsonObject m = messages.at(i).toObject();
		const bool mine = m.value("out").toBool();
		const QQuickItem *bubble = itemUnder(row, "bubble");
		const QQuickItem *meta = itemUnder(row, "meta");
		const QString status = m.value("status").toString();
		const QString wantMeta = status == "failed" ? QStringLiteral("Not sent")
					 : status == "sending" ? QStringLiteral("Sending…")
							       : QString();
		const int files = m.value("attachments").toArray().size();
		QStringList wrong;
		const QString body = itemUnder(row, "body")->property("text").toString();
		if (body != m.value("body").toString())
			wrong << "body " + body;
		if ((mine ? qAbs(bubble->x() + bubble->width() - row->width()) > 0.5 : bubble->x() != 0) ||
		    bubble->width() > row->width() * 0.75 + 0.5)
			wrong << QStringLiteral("bubble at %1, %2 wide").arg(bubble->x()).arg(bubble->width());
		/* The meta line, and the button to send again beside it. */
		const QQuickItem *metaRow = meta->parentItem();
		const QRectF metaLine = row->mapRectFromItem(metaRow, QRectF(0, 0, metaRow->width(), metaRow->height()));
		if ((mine ? qAbs(metaLine.right() - (row->width() - 4)) > 0.5 : metaLine.x() != 4) ||
		    meta->width() != meta->implicitWidth())
			wrong << QStringLiteral("meta at %1, %2 wide").arg(metaLine.x()).arg(meta->width());
		if (!wantMeta.isEmpty() && meta->property("text").toString() != wantMeta)
			wrong << "meta " + meta->property("text").toString();
		if (itemUnder(row, QStringLiteral("attachment-%1").arg(files)) ||
		    (files > 0 && !itemUnder(row, QStringLiteral("attachment-%1").arg(files - 1))))
			wrong << "files";
		if (bubble->opacity() != (status == "sending" ? 0.7 : 1.0))
			wrong << QStringLiteral("opacity %1").arg(bubble->opacity());
		if (!wrong.isEmpty()) {
			qWarning("row %d: %s", i, qPrintable(wrong.join(", ")));
			return false;
		}
	}
	return shown > 0;
}

/* The view hands the rows that scroll out to the messages that scroll in:
 * every shown row, on the way to the oldest and back, shows its own. */
void TestMessageThread::reusedRowsShowTheirOwnMessage()
{
	QVERIFY(showPage(760, 560));
	QJsonArray messages;
	for (int i = 0; i < 90; ++i)
		messages.append(mixedText(i));
	QQuickItem *thread = openTexts(messages);
	QVERIFY(thread);
	QVERIFY(rowsMatch(thread, messages));
	/* The wheel, as the user reads back: a notch is 120 px. */
	const QPoint at = centreOf(thread);
	const auto notches = [&](int n) {
		QWheelEvent wheel(at, window_->mapToGlobal(at), QPoint(), QPoint(0, 120 * n), Qt::NoButton,
				  Qt::NoModifier, Qt::NoScrollPhase, false);
		QGuiApplication::sendEvent(window_, &wheel);
		return QQuickTest::qWaitForPolish(window_) && rowsMatch(thread, messages);
	};
	/* 90 rows are at most 40 view heights. */
	for (int steps = 0; !thread->property("atYBeginning").toBool(); ++steps) {
		QVERIFY(steps < 160);
		QVERIFY(notches(1));
	}
	for (int steps = 0; !thread->property("atYEnd").toBool(); ++steps) {
		QVERIFY(steps < 160);
		QVERIFY(notches(-2));
	}
}

/* The body is a plain text until the pointer comes over its row; the
 * selectable text made then sits where it was and draws the same pixels,
 * and the mouse selects it. */
void TestMessageThread::bodySelectableUnderThePointer()
{
	QVERIFY(showPage());
	const QString body = QStringLiteral("Pick-up at the shop tomorrow — à midi, avec la facture 😀 שלום, "
					    "and the rest of the order on Friday");
	QQuickItem *thread = openTexts(QJsonArray{QJsonObject{{"id", "t1"}, {"out", false}, {"body", body},
							      {"created_at", 1700000000}}});
	QVERIFY(thread);
	QQuickItem *row = item("message-0");
	QQuickItem *text = item("body", row);
	QVERIFY(text->inherits("QQuickText"));
	const QRectF at = sceneRect(text);
	const QRect bubble = sceneRect(item("bubble", row)).toAlignedRect();
	const QImage before = window_->grabWindow().copy(bubble);

	QTest::mouseMove(window_, bubble.topLeft() + QPoint(2, 2));
	QTRY_VERIFY(item("body", row)->inherits("QQuickTextEdit"));
	QQuickItem *edit = item("body", row);
	QVERIFY(!text->isVisible());
	QCOMPARE(sceneRect(edit), at);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(window_->grabWindow().copy(bubble), before);

	const QPoint from = at.topLeft().toPoint() + QPoint(2, 8);
	QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, from);
	QTest::mouseMove(window_, from + QPoint(80, 0));
	QTest::mouseMove(window_, from + QPoint(160, 0));
	QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, from + QPoint(160, 0));
	QTRY_VERIFY(body.startsWith(edit->property("selectedText").toString().left(12)));
	QVERIFY(edit->property("selectedText").toString().size() > 10);
}

/* A touch screen has no pointer that comes over the row first: a touch on
 * it (which Qt also delivers as the pointer's arrival) makes its text
 * selectable. */
void TestMessageThread::bodySelectableAfterATouch()
{
	QVERIFY(showPage());
	QVERIFY(openTexts(QJsonArray{QJsonObject{{"id", "t1"}, {"out", false}, {"body", "Touched, then selected"},
						 {"created_at", 1700000000}}}));
	QQuickItem *row = item("message-0");
	QVERIFY(item("body", row)->inherits("QQuickText"));
	const QPoint at = sceneRect(item("bubble", row)).toAlignedRect().topLeft() + QPoint(4, 4);
	static QPointingDevice *screen = QTest::createTouchDevice();
	QTest::touchEvent(window_, screen).press(0, at);
	QTest::touchEvent(window_, screen).release(0, at);
	QTRY_VERIFY(item("body", row)->inherits("QQuickTextEdit"));
}

/* A text conversation at the smallest window in French in the dark
 * theme: the other party's text and picture, the user's own file and a
 * text that was not sent. */
void TestMessageThread::frenchDarkAndSmall()
{
	core_->setLanguageMode(QStringLiteral("fr"));
	theme_->setMode("dark");
	QVERIFY(showPage(760, 560));
	QTemporaryDir dir;
	const QString picture = picturefiles::fileIn(dir.path(), "shop.png",
						     picturefiles::png(picturefiles::photo({800, 600}, 0)));
	const QJsonArray messages{
		QJsonObject{{"id", "t1"}, {"out", false}, {"body", "Bonjour, votre commande est prête ?"},
			    {"created_at", 1700000000}},
		QJsonObject{{"id", "t2"}, {"out", false}, {"body", "Voici la vitrine"}, {"created_at", 1700000060},
			    {"attachments", QJsonArray{QJsonObject{{"name", "shop.png"}, {"type", "image/png"},
								   {"size", 2048}, {"path", picture}}}}},
		QJsonObject{{"id", "t3"}, {"out", true}, {"body", "Oui, la facture est jointe."},
			    {"created_at", 1700000120},
			    {"attachments", QJsonArray{QJsonObject{{"name", "facture de novembre.pdf"},
								   {"type", "application/pdf"}, {"size", 153600}}}}},
		QJsonObject{{"id", "t4"}, {"out", true}, {"body", "Passez après 14 h, le magasin ferme à 18 h."},
			    {"status", "failed"}, {"created_at", 1700000180}}};
	QQuickItem *thread = openTexts(messages);
	QVERIFY(thread);
	QTRY_COMPARE(item("picture", item("message-1"))->property("status").toInt(), 1 /* Image.Ready */);
	QTRY_VERIFY(thread->property("atYEnd").toBool());
	QCOMPARE(textOf("meta", item("message-3")), QStringLiteral("Non envoyé"));
	QVERIFY(item("fileChip", item("message-2"))->isVisible());
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	if (const QString shots = qEnvironmentVariable("MESSAGES_SHOTS_DIR"); !shots.isEmpty())
		window_->grabWindow().save(QDir(shots).filePath("thread-fr-dark-small.png"));
}

/* The pictures of texts come from the service over its own trust (the CA
 * file it is started with, as the core's requests): one that arrives is
 * drawn. One at the service's address on another port waits for a click,
 * and nothing reaches that port before it. One that does not come says
 * its name, why, and "Retry", never an empty box; a click on it tries
 * again (and draws it once it is there) and opens nothing in the
 * browser. */
void TestMessageThread::picturesSayWhyTheyDidNotLoad_data()
{
	QTest::addColumn<QString>("lang");
	QTest::addColumn<QStringList>("why");
	QTest::newRow("en, light, wide")
		<< "en" << QStringList{"The picture is no longer on the service.",
				       "The service's certificate isn't trusted.", "The service can't be reached."};
	QTest::newRow("fr, dark, smallest")
		<< "fr" << QStringList{"L’image n’est plus sur le service.", "Le certificat du service n’est pas reconnu.",
				       "Le service est injoignable."};
}

void TestMessageThread::picturesSayWhyTheyDidNotLoad()
{
	QFETCH(QString, lang);
	QFETCH(QStringList, why);
	QTemporaryDir trustedDir, strangerDir;
	svc::Service trusted, stranger;
	QVERIFY(trusted.start(trustedDir.path().toStdString()));
	QVERIFY(stranger.start(strangerDir.path().toStdString()));
	const RefusingPort gone;
	QVERIFY(gone.port() > 0);
	const std::string goneUrl = "https://127.0.0.1:" + std::to_string(gone.port());
	const std::string png = picturefiles::png(picturefiles::photo({400, 300}, 0)).toStdString();
	std::atomic<bool> later{false};
	const auto serve = [&](const svc::Request &r) {
		if (r.path == "/pictures/later.png" && !later)
			return svc::RouteTable::error(404, "not_found");
		return svc::Response{200, png, "image/png"};
	};
	trusted.routes().on("GET", "/pictures/*", serve);
	stranger.routes().on("GET", "/pictures/*", serve);
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(trusted.ca_file()));
	qputenv("SVILO_SMS_MMS_URL", QByteArray::fromStdString(trusted.url() + "/client/chat-mms-send.php"));
	QTemporaryDir browser;
	const QString opened = browser.filePath("opened");
	qputenv("SVILO_OPEN_URL_FILE", opened.toUtf8());

	const bool french = lang == "fr";
	core_->setLanguageMode(lang);
	theme_->setMode(french ? "dark" : "light");
	QVERIFY(french ? showPage(760, 560) : showPage(1000, 1000));
	QQuickItem *thread = openTexts(QJsonArray{
		pictureAt("p1", "part.png", trusted.url() + "/pictures/part.png"),
		pictureAt("p2", "later.png", trusted.url() + "/pictures/later.png"),
		pictureAt("p3", "stranger.png", stranger.url() + "/pictures/part.png"),
		pictureAt("p4", "away.png", goneUrl + "/pictures/part.png")});
	QVERIFY(thread);
	const auto file = [&](int row) { return item("attachment-0", item(QStringLiteral("message-%1").arg(row))); };
	QTRY_VERIFY_WITH_TIMEOUT(file(0)->property("drawn").toBool(), 20000);
	QTRY_VERIFY_WITH_TIMEOUT(file(1)->property("failed").toBool(), 40000);

	/* A row brought into view, as a person scrolls to it. */
	const auto inView = [&](int row) {
		QMetaObject::invokeMethod(thread, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 4 /* Contain */));
		return QQuickTest::qWaitForPolish(window_);
	};

	/* The service's address on other ports: each waits for a click,
	 * its picture not asked for. */
	for (int row = 2; row < 4; ++row) {
		QVERIFY(inView(row));
		QVERIFY(!file(row)->property("shown").toBool());
		QCOMPARE(item("picture", file(row))->property("source").toUrl(), QUrl());
		QVERIFY(!item("retry", file(row))->isVisible());
		QCOMPARE(textOf("chipName", file(row)), french ? QString("Afficher l’image") : QString("Show the picture"));
	}
	for (int row = 2; row < 4; ++row) {
		QVERIFY(inView(row));
		click(file(row));
		QTRY_VERIFY_WITH_TIMEOUT(file(row)->property("failed").toBool(), 40000);
	}

	/* The picture drawn: the red corner of the photo at the box's top
	 * left, the gradient beside it. */
	QVERIFY(inView(0));
	const QImage shot = window_->grabWindow();
	const QRect drawn = sceneRect(file(0)).toAlignedRect();
	QVERIFY(picturefiles::near(picturefiles::mean(shot, QRect(drawn.topLeft() + QPoint(3, 3), QSize(16, 16))),
				   Qt::red, 40));
	QVERIFY(!picturefiles::near(picturefiles::mean(shot, QRect(drawn.center(), QSize(16, 16))), Qt::red, 80));

	const struct {
		int row;
		QString name;
	} failed[] = {{1, "later.png"}, {2, "stranger.png"}, {3, "away.png"}};
	for (const auto &f : failed) {
		QVERIFY(inView(f.row));
		QQuickItem *box = file(f.row);
		QCOMPARE(textOf("chipName", box), f.name);
		QCOMPARE(textOf("chipState", box), why.at(f.row - 1));
		QVERIFY(item("chipState", box)->isVisible());
		QVERIFY(item("retry", box)->isVisible());
		QVERIFY(item("fileChip", box)->isVisible());
		/* Every word inside the box. */
		const QRectF inBox = box->mapRectFromItem(item("retry", box), QRectF(0, 0, item("retry", box)->width(), 1));
		QVERIFY2(inBox.right() <= box->width() + 0.5, qPrintable(f.name));
	}
	if (const QString shots = qEnvironmentVariable("MESSAGES_SHOTS_DIR"); !shots.isEmpty())
		window_->grabWindow().save(QDir(shots).filePath("thread-pictures-" + lang + ".png"));

	/* A click tries again, and opens nothing. */
	later = true;
	QVERIFY(inView(1));
	click(file(1));
	QTRY_VERIFY_WITH_TIMEOUT(file(1)->property("drawn").toBool(), 20000);
	QVERIFY(inView(2));
	click(file(2));
	QTRY_VERIFY_WITH_TIMEOUT(file(2)->property("failed").toBool(), 20000);
	QVERIFY(!QFile::exists(opened));
}

/* The service sends a picture on to another host name: that one waits for
 * a click, as a picture from there would, and nothing reaches it before;
 * clicked, it is drawn, and the service's cookie never went with it. */
void TestMessageThread::aPictureSentElsewhereWaitsForAClick()
{
	QTemporaryDir dir;
	svc::Service service;
	QVERIFY(service.start(dir.path().toStdString()));
	const std::string png = picturefiles::png(picturefiles::photo({400, 300}, 0)).toStdString();
	service.routes().on("GET", "/pictures/there.png",
			    [&](const svc::Request &) { return svc::Response{200, png, "image/png"}; });
	service.routes().script("GET", "/pictures/hop.png",
				{302, "", "", 0, false,
				 {{"Location", "https://localhost:" + std::to_string(service.port()) +
						       "/pictures/there.png"},
				  {"Set-Cookie", "session=s3cret"}}});
	qputenv("SVILO_CA_FILE", QByteArray::fromStdString(service.ca_file()));
	qputenv("SVILO_SMS_MMS_URL", QByteArray::fromStdString(service.url() + "/client/chat-mms-send.php"));

	QVERIFY(showPage());
	QVERIFY(openTexts(QJsonArray{pictureAt("h1", "hop.png", service.url() + "/pictures/hop.png")}));
	QQuickItem *box = item("attachment-0", item("message-0"));
	/* Asked for by itself, then held at the redirect. */
	QTRY_COMPARE_WITH_TIMEOUT(service.routes().count("GET", "/pictures/hop.png"), size_t(1), 20000);
	QTRY_VERIFY_WITH_TIMEOUT(!box->property("shown").toBool(), 20000);
	QCOMPARE(service.routes().count("GET", "/pictures/there.png"), size_t(0));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCOMPARE(textOf("chipName", box), QString("Show the picture"));
	QVERIFY(item("chipName", box)->isVisible());
	QVERIFY(!item("retry", box)->isVisible());

	click(box);
	QTRY_VERIFY_WITH_TIMEOUT(box->property("drawn").toBool(), 20000);
	const std::vector<svc::Request> there = service.routes().requests("GET", "/pictures/there.png");
	QCOMPARE(there.size(), size_t(1));
	QVERIFY(!there.front().has_header("Cookie"));
	QVERIFY(!there.front().has_header("Authorization"));
}

QJsonObject TestMessageThread::window(int from, int to, bool more, bool newer)
{
	QJsonArray messages;
	for (int i = from; i < to; ++i)
		messages.append(mixedText(i));
	return {{"ok", true}, {"data", QJsonObject{{"messages", messages}, {"more", more}, {"newer", newer}}}};
}

void TestMessageThread::reloadWith(const QJsonObject &w)
{
	CoreDouble::clearCommands();
	deliver("sms.changed");
	CoreDouble::answer("sms.messages", w);
}

qreal TestMessageThread::topOf(QQuickItem *thread, const QString &id)
{
	const auto *rows = thread->property("contentItem").value<QQuickItem *>();
	for (QQuickItem *row : rows->childItems()) {
		if (!row->isVisible() || !row->objectName().startsWith(QLatin1String("message-")))
			continue;
		const int i = row->property("index").toInt();
		if (i < 0 || i >= core_->chatMessages()->count() ||
		    core_->chatMessages()->item(i).value("id").toString() != id)
			continue;
		const QRectF inView = thread->mapRectFromItem(row, QRectF(0, 0, row->width(), row->height()));
		if (inView.bottom() > 0 && inView.top() < thread->height())
			return inView.top();
	}
	return qQNaN();
}

bool TestMessageThread::wheel(QQuickItem *thread, int n)
{
	const QPoint at = centreOf(thread);
	QWheelEvent ev(at, window_->mapToGlobal(at), QPoint(), QPoint(0, 120 * n), Qt::NoButton, Qt::NoModifier,
		       Qt::NoScrollPhase, false);
	QGuiApplication::sendEvent(window_, &ev);
	return QQuickTest::qWaitForPolish(window_);
}

bool TestMessageThread::shows(QQuickItem *thread, const char *edge)
{
	QVariant shown;
	QMetaObject::invokeMethod(thread, edge, Q_RETURN_ARG(QVariant, shown));
	return shown.toBool();
}

bool TestMessageThread::wheelTo(QQuickItem *thread, const char *edge, int n, int steps)
{
	for (int step = 0; !shows(thread, edge); ++step)
		if (step >= steps || !wheel(thread, n))
			return false;
	return true;
}

QQuickItem *TestMessageThread::openWindow(const QJsonObject &w)
{
	if (!showPage(760, 560))
		return nullptr;
	oneTextConversation();
	core_->openChat(textConv);
	CoreDouble::answer("sms.messages", w);
	CoreDouble::clearCommands();
	QQuickItem *thread = item("thread");
	const int rows = int(w.value("data")["messages"].toArray().size());
	return thread && QTest::qWaitFor([&] {
		       return thread->property("count").toInt() == rows && shows(thread, "showsLast");
	       }) ? thread : nullptr;
}

/* Read back to the top of a text conversation that has older texts: they
 * are asked for once, and come above the texts on screen, which stay
 * where they are under the user's eyes. */
void TestMessageThread::olderTextsComeAboveAsTheUserGoesUp()
{
	QQuickItem *thread = openWindow(window(100, 160, true));
	QVERIFY(thread);
	QVERIFY(wheelTo(thread, "showsFirst", 1));
	QTRY_VERIFY(!CoreDouble::lastCommand("sms.more").isEmpty());
	const QJsonObject asked = CoreDouble::lastCommand("sms.more");
	QCOMPARE(asked.value("conversation").toString(), textConv);
	QVERIFY(!asked.contains("newer"));
	/* at the top still, another notch asks nothing more meanwhile */
	QVERIFY(wheel(thread, 1));
	QCoreApplication::processEvents();
	QCOMPARE(CoreDouble::commandNames().count("sms.more"), 1);

	const qreal before = topOf(thread, "t100");
	QVERIFY(!qIsNaN(before));
	/* No frame drawn once the older texts came shows the first of them:
	 * the text the user was at stays where it was from the first. */
	int framesAtTheFirst = 0;
	const auto frames = connect(window_, &QQuickWindow::beforeSynchronizing, this, [&] {
		if (thread->property("count").toInt() == 110 && shows(thread, "showsFirst"))
			++framesAtTheFirst;
	}, Qt::DirectConnection);
	reloadWith(window(50, 160, true));
	QTRY_COMPARE(thread->property("count").toInt(), 110);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QTRY_COMPARE(topOf(thread, "t100"), before);
	QVERIFY(!shows(thread, "showsFirst"));
	/* Drawn as it stands now. */
	window_->update();
	QVERIFY(QTest::qWaitForWindowExposed(window_));
	QVERIFY(!window_->grabWindow().isNull());
	disconnect(frames);
	QCOMPARE(framesAtTheFirst, 0);
	QCOMPARE(topOf(thread, "t100"), before);
	QVERIFY(rowsMatch(thread, window(50, 160, true).value("data")["messages"].toArray()));
	/* up again: the next page is asked for */
	CoreDouble::clearCommands();
	QVERIFY(wheelTo(thread, "showsFirst", 1));
	QTRY_COMPARE(CoreDouble::commandNames().count("sms.more"), 1);
}

/* A window that let its newest texts go as older ones came: the texts on
 * screen stay where they are (an own text left last does not pull the
 * view down), and at its end the newest are asked for again. */
void TestMessageThread::aWindowLeftFarBackGoesToTheNewestAtItsEnd()
{
	QQuickItem *thread = openWindow(window(100, 160, true));
	QVERIFY(thread);
	QVERIFY(wheelTo(thread, "showsFirst", 1));
	const qreal before = topOf(thread, "t100");
	/* 50 older texts come, the newest 13 go: t147 (the user's own) last */
	reloadWith(window(50, 148, true, true));
	QTRY_COMPARE(thread->property("count").toInt(), 98);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QVERIFY(core_->chatMessages()->item(97).value("mine").toBool());
	QTRY_COMPARE(topOf(thread, "t100"), before);
	QVERIFY(!shows(thread, "showsLast"));
	QVERIFY(!thread->property("follow").toBool());

	/* down to its end: the newest again */
	CoreDouble::clearCommands();
	QVERIFY(wheelTo(thread, "showsLast", -1));
	QTRY_VERIFY(!CoreDouble::lastCommand("sms.more").isEmpty());
	QCOMPARE(CoreDouble::lastCommand("sms.more").value("newer").toBool(), true);
	reloadWith(window(120, 161, true));
	QTRY_COMPARE(thread->property("count").toInt(), 41);
	QTRY_VERIFY(shows(thread, "showsLast"));
	QVERIFY(rowsMatch(thread, window(120, 161, true).value("data")["messages"].toArray()));
}

/* Texts that do not fill the view: the older ones are asked for without a
 * move of the user's, once for each set of rows. */
void TestMessageThread::textsThatDoNotFillTheViewBringOlderOnes()
{
	QQuickItem *thread = openWindow(window(10, 12, true));
	QVERIFY(thread);
	QTRY_COMPARE(CoreDouble::commandNames().count("sms.more"), 1);
	reloadWith(window(10, 12, true));
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCoreApplication::processEvents();
	QCOMPARE(CoreDouble::commandNames().count("sms.more"), 0);
	reloadWith(window(0, 12, false));
	QTRY_COMPARE(thread->property("count").toInt(), 12);
	QVERIFY(QQuickTest::qWaitForPolish(window_));
	QCoreApplication::processEvents();
	QCOMPARE(CoreDouble::commandNames().count("sms.more"), 0);
}

QTEST_MAIN(TestMessageThread)
#include "tst_messagethread.moc"
