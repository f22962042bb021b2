// The headsets' links for the tests: a calls model the test fills, a
// record of every call action and probe, and the interface's link in
// memory (fake_link.h) whose "headset" log lines are kept apart.
#pragma once

#include "fake_link.h"
#include "headsetlink.h"
#include "jsonlistmodel.h"

#include <QStringList>

class RecordingLink : public HeadsetLink, public FakeLink
{
public:
	/* A calls-model row. */
	static QJsonObject call(const QString &id, const QString &state, bool onHold = false,
				bool muted = false);
	void setCalls(const QList<QJsonObject> &rows) { calls.reset(rows); }

	const QAbstractItemModel *callsModel() const override { return &calls; }
	QList<QJsonObject> callRows() const override { return calls.rows(); }
	/* Recorded as "answer c1", "hangup c1", "hold c1 on", "mute c1 off",
	 * "end conference". */
	void answer(const QString &call) override { actions << "answer " + call; }
	void hangup(const QString &call) override { actions << "hangup " + call; }
	void setHold(const QString &call, bool hold) override
	{
		actions << QString("hold %1 %2").arg(call, hold ? "on" : "off");
	}
	void setMute(const QString &call, bool mute) override
	{
		actions << QString("mute %1 %2").arg(call, mute ? "on" : "off");
	}
	void endConference() override { actions << "end conference"; }
	void log(const QString &level, const QString &text) override
	{
		FakeLink::log(level, text);
		if (level == QLatin1String("headset"))
			lines << text;
	}
	void probe(const QString &tag, const QVariantMap &data) override
	{
		probes.append({tag, data});
	}

	JsonListModel calls{QStringLiteral("call"),
			    {QStringLiteral("call"), QStringLiteral("state"),
			     QStringLiteral("on_hold"), QStringLiteral("muted")}};
	QStringList actions;
	QStringList lines;
	QList<QPair<QString, QVariantMap>> probes;
};
