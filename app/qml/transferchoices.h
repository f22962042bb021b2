// The people a call card offers to transfer the call to: with nothing
// typed, the first colleagues of the directory; otherwise the contacts
// that match what is typed, apart from the typed number itself. Never the
// user's own numbers (those of the lines). Chosen again when the text, the
// contacts or the lines change, and notified only when the choices
// changed. Made by the screens over Core's surface; interface thread only.
#pragma once

#include "corefollower.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class TransferChoices : public CoreFollower
{
	Q_OBJECT
	QML_ELEMENT
	/* What the user typed, trimmed. */
	Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
	/* Rows of name and number. */
	Q_PROPERTY(QVariantList choices READ choices NOTIFY choicesChanged)

public:
	explicit TransferChoices(QObject *parent = nullptr);

	QString query() const { return query_; }
	void setQuery(const QString &query);
	QVariantList choices() const { return choices_; }

	/* At most this many colleagues with nothing typed, and matches
	 * otherwise. */
	static constexpr int colleagues = 6;
	static constexpr int matches = 4;

signals:
	void queryChanged();
	void choicesChanged();

protected:
	void connectTo(CoreBridge *core) override;
	void readAll() override;

private:
	QVariantList colleaguesOf(CoreBridge &core) const;
	QVariantList matchesOf(const CoreBridge &core) const;

	QString query_;
	QVariantList choices_;
};
