// The appearance of the program: which of the two colour sets of the token
// file applies, chosen from the user's mode ("system", "light", "dark") and
// the desktop's colour scheme, and handed to the screens (through the
// Theme singleton), the tray icon and the application palette.
// Interface thread only.
#pragma once

#include "settingsfile.h"

#include <QDBusVariant>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>

class AppTheme : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
	Q_PROPERTY(bool dark READ dark NOTIFY changed)
	Q_PROPERTY(QString systemScheme READ systemScheme NOTIFY changed)
	Q_PROPERTY(QVariantMap tokens READ tokens NOTIFY changed)

public:
	/* settingsFile: the INI file that keeps the mode under "ui/theme". */
	explicit AppTheme(const QString &settingsFile, QObject *parent = nullptr);

	QString mode() const { return mode_; }
	bool dark() const { return dark_; }
	QString systemScheme() const { return systemScheme_; }
	QVariantMap tokens() const { return tokens_; }

	/* The user's choice: stored, applied, then modeChosen. Words other
	 * than the three modes are ignored. */
	void setMode(const QString &mode);
	/* A mode kept elsewhere (the core's setting): as setMode, without
	 * modeChosen. */
	void useStored(const QString &mode);

	/* A value of the portal's "color-scheme" to a scheme word, through
	 * any number of variant wrappings. */
	static QString portalSchemeName(const QVariant &value);

signals:
	void modeChosen(const QString &mode);
	void changed();

private slots:
	void portalSettingChanged(const QString &ns, const QString &key,
				  const QDBusVariant &value);

private:
	bool takeMode(const QString &mode);
	void detectSystem();
	bool readPortal();
	void apply();

	SettingsFile settings_;
	QJsonObject file_;
	QString mode_;
	QString systemScheme_ = QStringLiteral("unknown");
	QString override_;
	bool dark_ = false;
	QVariantMap tokens_;
};
