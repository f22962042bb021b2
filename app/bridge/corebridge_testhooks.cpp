// The clipboard, and the way of the screens to the automation of the
// program's tests (bridgetesthooks.h): nothing unless a test plugged it in
// (the shipped program never does).
#include "bridgetesthooks.h"
#include "corebridge.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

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

bool CoreBridge::probing() const
{
	return BridgeTestHooks::plugged() != nullptr;
}

void CoreBridge::probe(const QString &tag, const QVariantMap &data)
{
	if (BridgeTestHooks *hooks = BridgeTestHooks::plugged())
		hooks->report(*this, tag, data);
}

QStringList CoreBridge::testAttach() const
{
	const BridgeTestHooks *hooks = BridgeTestHooks::plugged();
	return hooks ? hooks->attach() : QStringList();
}
