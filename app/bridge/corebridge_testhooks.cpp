// The clipboard and the hooks of automated interface tests, off unless a
// test turns them on (the shipped program never does).
#include "corebridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

namespace {

struct TestHooks {
	bool on = false;
	QStringList attach;
};

TestHooks &testHooks()
{
	static TestHooks hooks;
	return hooks;
}

QClipboard *clipboard()
{
	return qobject_cast<QGuiApplication *>(QCoreApplication::instance())
		       ? QGuiApplication::clipboard()
		       : nullptr;
}

} // namespace

void CoreBridge::copyText(const QString &text)
{
	if (QClipboard *c = clipboard())
		c->setText(text, QClipboard::Clipboard);
}

QString CoreBridge::clipboardText() const
{
	const QClipboard *c = clipboard();
	return c ? c->text(QClipboard::Clipboard) : QString();
}

void CoreBridge::enableTestHooks(const QStringList &attach)
{
	testHooks() = {true, attach};
}

bool CoreBridge::probing() const
{
	return testHooks().on;
}

void CoreBridge::probe(const QString &tag, const QVariantMap &data)
{
	if (!probing())
		return;
	log(QStringLiteral("probe"),
	    tag + QLatin1Char(' ') +
		    QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(data))
					      .toJson(QJsonDocument::Compact)));
}

QStringList CoreBridge::testAttach() const
{
	return testHooks().attach;
}
