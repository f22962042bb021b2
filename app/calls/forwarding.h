// Call forwarding per line: the state the core last reported for each line
// and a change asked through the core, whose outcome is signalled.
// Interface thread only.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class CoreBridge;

class Forwarding
{
public:
	explicit Forwarding(CoreBridge &bridge) : bridge_(bridge) {}

	/* One entry per line of the lines model that has a state, in that
	 * model's order, with the line's name as "label". */
	QVariantList list() const;

	/* "forward.state": the line's state replaces the one it had. */
	void take(const QJsonObject &ev);
	/* account empty: the core takes its first line. */
	void set(const QString &account, const QString &mode, const QString &to,
		 bool confirm);

private:
	CoreBridge &bridge_;
	QHash<QString, QVariantMap> states_;
};
