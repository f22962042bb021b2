/*
 * Runs QML components against a real CoreBridge while CoreDouble plays the core behind it. The
 * fixture builds settings, bridge and engine before a test, and show() then creates a component
 * into root_, on which find() and the mouse and key helpers depend. The static helpers work the
 * other side: they deliver events and replies as the core would, and read back the commands
 * CoreDouble recorded or the probe lines in the log.
 */
#include "tst_dialer_screen.h"

#include "core_double.h"
#include "test_home.h"
#include "tintprovider.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlContext>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>
#include <QtTest>

// A statically linked QML plugin is left out unless something refers to it; this reference lets
// the engine find the module's types.
Q_IMPORT_QML_PLUGIN(SvIloPlugin)

void DialerScreenTest::init()
{
	ScriptedTest::init();
	qputenv("SVILO_TEST_PROBE", "1");
	theme_ = std::make_unique<AppTheme>(TestHome::settingsFile());
	core_ = std::make_unique<CoreBridge>();
	QVERIFY(core_->start());
	/* English, whatever the machine's language; French cases ask for it. */
	core_->setLanguageMode(QStringLiteral("en"));
	engine_ = std::make_unique<QQmlEngine>();
	prepareEngine(*engine_);
	// The context stores plain pointers without owning them, so core_ and theme_ must outlive
	// engine_. They are set before show() so that a component's first bindings already resolve
	// these names.
	engine_->rootContext()->setContextProperty("Core", core_.get());
	engine_->rootContext()->setContextProperty("AppTheme", theme_.get());
	engine_->rootContext()->setContextProperty("startMinimized", false);
	engine_->rootContext()->setContextProperty("manualSetupOffered", false);
}

void DialerScreenTest::cleanup()
{
	/* The software renderer frees its frame only with a closed window. */
	if (QQuickWindow *w = window())
		w->close();
	// Users go before what they use: the window's bindings run in engine_, whose context points at
	// core_ and theme_.
	root_.reset();
	engine_.reset();
	core_.reset();
	theme_.reset();
	ScriptedTest::cleanup();
}

QQuickWindow *DialerScreenTest::show(const QByteArray &qml)
{
	QQmlComponent c(engine_.get());
	if (qml.startsWith("qrc:"))
		c.loadUrl(QUrl(QString::fromLatin1(qml)));
	else
		c.setData(qml, QUrl());
	// The new root is created before the previous one is destroyed. create() gives null on a QML
	// error, and root_ is then empty.
	root_.reset(c.create());
	if (!root_) {
		qWarning() << c.errors();
		return nullptr;
	}
	QQuickWindow *w = window();
	// Layouts settle during polish, so positions read earlier could be stale. A root that is no
	// window stops at the first test, before either wait.
	if (!w || !QTest::qWaitForWindowExposed(w) || !QQuickTest::qWaitForPolish(w))
		return nullptr;
	return w;
}

namespace {

/* Repeaters' delegates and open popups are found through the item tree. */
void collect(QQuickItem *from, const QString &name, QList<QQuickItem *> &found)
{
	const QList<QQuickItem *> children = from->childItems();
	for (QQuickItem *child : children) {
		if (child->objectName() == name)
			found << child;
		collect(child, name, found);
	}
}

} // namespace

QQuickItem *DialerScreenTest::find(const QString &name) const
{
	QQuickWindow *w = window();
	if (!w)
		return nullptr;
	// Several items may share a name, as delegates do. isVisible() is also false under a hidden
	// parent, so a shown match beats an earlier hidden one; if all are hidden the first is
	// returned, and a non-null result does not prove the item is on screen.
	QList<QQuickItem *> found;
	collect(w->contentItem(), name, found);
	for (QQuickItem *item : found)
		if (item->isVisible())
			return item;
	return found.isEmpty() ? nullptr : found.first();
}

QJsonObject DialerScreenTest::lastProbe(const QString &tag)
{
	// The closing space keeps the tag "call" from matching a report tagged "call-elsewhere".
	const QString prefix = "probe " + tag + " ";
	const QStringList texts = TestHome::logTexts();
	for (auto it = texts.crbegin(); it != texts.crend(); ++it)
		if (it->startsWith(prefix))
			return QJsonDocument::fromJson(it->mid(prefix.size()).toUtf8()).object();
	return {};
}

int DialerScreenTest::probeCount(const QString &tag)
{
	const QString prefix = "probe " + tag + " ";
	int n = 0;
	for (const QString &text : TestHome::logTexts())
		n += text.startsWith(prefix);
	return n;
}

QPoint DialerScreenTest::pointOf(const QJsonValue &pos)
{
	const QJsonArray xy = pos.toArray();
	return xy.size() == 2 ? QPoint(xy.at(0).toInt(), xy.at(1).toInt()) : QPoint(-1, -1);
}

void DialerScreenTest::clickAt(const QPoint &at)
{
	// A failure here returns from this helper alone; the calling test runs on. pointOf() gives
	// (-1, -1) for a missing position, which this check catches.
	QVERIFY2(at.x() >= 0 && at.y() >= 0, "no position reported");
	QTest::mouseClick(window(), Qt::LeftButton, {}, at);
}

void DialerScreenTest::type(const QString &text)
{
	for (const QChar c : text)
		QTest::keyClick(window(), c.toLatin1());
}

void DialerScreenTest::doubleClickAt(const QPoint &at)
{
	QVERIFY2(at.x() >= 0 && at.y() >= 0, "no position reported");
	QTest::mouseDClick(window(), Qt::LeftButton, {}, at);
}

void DialerScreenTest::setLines(const QJsonArray &accounts, const QStringList &states)
{
	CoreDouble::deliver(QJsonObject{{"ev", "prov.config"}});
	CoreDouble::answer("account.list",
			   {{"ok", true}, {"data", QJsonObject{{"accounts", accounts}}}});
	// The shorter list ends the loop: with three accounts and two states, the third line gets no
	// account.state event.
	for (qsizetype i = 0; i < accounts.size() && i < states.size(); ++i)
		setLineState(accounts.at(i).toObject().value("id").toString(), states.at(i));
}

void DialerScreenTest::setLineState(const QString &account, const QString &state)
{
	CoreDouble::deliver(QJsonObject{{"ev", "account.state"}, {"account", account},
					{"state", state}});
}

void DialerScreenTest::setDefaultLine(const QString &account)
{
	const QJsonObject entry{{"v", account}, {"lock", false}, {"src", "user"}};
	CoreDouble::deliver(QJsonObject{{"ev", "settings.changed"},
					{"settings", QJsonObject{{"calls.default_account", entry}}}});
}

void DialerScreenTest::setHistory(const QJsonArray &rows)
{
	CoreDouble::deliver(QJsonObject{{"ev", "calllog.changed"}});
	CoreDouble::answer("calllog.list",
			   {{"ok", true},
			    {"data", QJsonObject{{"entries", rows}, {"enabled", true}}}});
}

void DialerScreenTest::setContacts(const QJsonArray &people)
{
	QJsonArray records;
	for (const QJsonValue &p : people) {
		const QJsonObject person = p.toObject();
		// size() is read before the append, so ids count from 1: "c1", then "c2".
		records.append(QJsonObject{
			{"id", QString("c%1").arg(records.size() + 1)},
			{"name", person.value("name")},
			{"phones", QJsonArray{QJsonObject{{"id", "work"}, {"number", person.value("number")}}}}});
	}
	CoreDouble::deliver(QJsonObject{{"ev", "contacts.changed"}, {"contacts", records}});
}

void DialerScreenTest::callUp(const QString &call)
{
	CoreDouble::deliver(QJsonObject{{"ev", "call.state"}, {"call", call},
					{"state", "outgoing"}, {"peer", "sip:5551234@127.0.0.1"},
					{"account", "a"}});
}

QStringList DialerScreenTest::suggestedFor()
{
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == "caller_id.suggest")
			out << c.value("to").toString() + "@" + c.value("account").toString();
	return out;
}

QJsonObject DialerScreenTest::suggestion(const QString &to)
{
	const QList<QJsonObject> sent = CoreDouble::commands();
	for (auto it = sent.crbegin(); it != sent.crend(); ++it)
		if (it->value("cmd").toString() == "caller_id.suggest" &&
		    it->value("to").toString() == to)
			return *it;
	return {};
}

void DialerScreenTest::answer(const QJsonObject &command, const QJsonObject &result)
{
	// The reply is tied to its question by the copied id. An empty object, which suggestion()
	// returns when nothing matches, fails here.
	QVERIFY2(command.contains("id"), "no such command was sent");
	QJsonObject r = result;
	r.insert("ev", "result");
	r.insert("id", command.value("id"));
	CoreDouble::deliver(r);
}

QStringList DialerScreenTest::tones()
{
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == "audio.key_tone")
			out << c.value("key").toString();
	return out;
}
