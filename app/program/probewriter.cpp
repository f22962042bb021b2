/*
 * One process-wide writer holds the file list and formats the reports; enableTestHooks refills it
 * before plugging it in.
 */
#include "probewriter.h"

#include "bridgetesthooks.h"
#include "corebridge.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

class ProbeLogWriter : public BridgeTestHooks
{
public:
	void report(CoreBridge &core, const QString &tag,
		    const QVariantMap &fields) override
	{
		core.log(QStringLiteral("probe"),
			 tag + QLatin1Char(' ') +
				 QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields))
							   .toJson(QJsonDocument::Compact)));
	}

	QStringList attach() const override { return files; }

	QStringList files;
};

} // namespace

void enableTestHooks(const QStringList &attach)
{
	// Static, so that the object outlives this call: the hooks are handed the object itself, not
	// its files.
	static ProbeLogWriter writer;
	writer.files = attach;
	BridgeTestHooks::plugIn(writer);
}
