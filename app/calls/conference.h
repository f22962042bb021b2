// The conference: joins, splits, adds and ends through the core, which
// decides whether the calls are mixed on this computer ("local") or meet in
// a room on the server ("server", with its participants); what the screens
// read is what the core last reported. Interface thread only.
#pragma once

#include "corelink.h"

#include <QObject>
#include <QVariantList>

class JsonListModel;

class Conference : public QObject
{
	Q_OBJECT

public:
	/* calls: the calls model, whose rows it marks in or out. */
	Conference(CoreLink &link, JsonListModel &calls);

	QString mode() const { return mode_; }
	QString roomCall() const { return roomCall_; }
	QVariantList participants() const { return participants_; }

	void merge();
	void split(const QString &call);
	void add(const QString &call);
	void end();
	void removeParticipant(const QString &id);

	/* "conference.changed": marks each listed call in or out of the
	 * conference and keeps the mode, room call and participants. */
	void onChanged(const QJsonObject &ev);

signals:
	void changed();

private:
	CoreLink &link_;
	JsonListModel &calls_;
	QString mode_ = QStringLiteral("local");
	QString roomCall_;
	QVariantList participants_;
};
