// The clipboard and the hooks of automated interface tests.
#include "corebridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>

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
	static const bool on = testProbeSet();
	return on;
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
	return qEnvironmentVariable("SVILO_TEST_ATTACH")
		.split(QLatin1Char('|'), Qt::SkipEmptyParts);
}
