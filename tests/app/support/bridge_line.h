// A bridge on the real core, as the integration tests start it: in
// English, with one line added and listed.
#pragma once

#include "corebridge.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

/* The bridge started, with the line of that account record added and
 * listed (whether it registers is the record's); null when the core
 * didn't come up or the line didn't show within waitMs. */
inline std::unique_ptr<CoreBridge> bridgeWithLine(const QJsonObject &account, int waitMs)
{
	auto bridge = std::make_unique<CoreBridge>();
	bridge->setLanguageMode(QStringLiteral("en"));
	if (!bridge->start() || !QTest::qWaitFor([&] { return bridge->ready(); }, waitMs))
		return nullptr;
	CoreBridge *b = bridge.get();
	b->send(QStringLiteral("account.add"), {{"account", account}}, [b](const QJsonObject &) {
		b->send(QStringLiteral("account.list"), {},
			[b](const QJsonObject &r) { b->rebuildLines(r); });
	});
	if (!QTest::qWaitFor([&] { return b->accounts()->count() == 1; }, waitMs))
		return nullptr;
	return bridge;
}
