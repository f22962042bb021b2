// The interface language: English or French, chosen from an administrator's
// lock, the user's choice on this computer, the core's setting and the
// system; applied to the translations, the default locale and the core.
#include "corebridge.h"

#include "areas.h"

#include <QQmlEngine>

namespace {

const QString languageKey = QStringLiteral("ui.language");
/* The language the screens last showed: the first guess of the next
 * start, until the core's settings arrive. */
const QString shownKey = QStringLiteral("ui/shown_language");

// Compares the exact tag: "fr-CA", "FR" and an empty string are all refused.
bool isLanguage(const QString &tag)
{
	return tag == QLatin1String("en") || tag == QLatin1String("fr");
}

} // namespace

QString CoreBridge::systemLanguage(const QLocale &system)
{
	switch (system.language()) {
	// C and AnyLanguage name no real language and count as English; German, say, falls to the
	// default and gives French.
	case QLocale::English:
	case QLocale::C:
	case QLocale::AnyLanguage:
		return QStringLiteral("en");
	default:
		return QStringLiteral("fr");
	}
}

// The first match wins: a locked stored value, the user's mode, an unlocked stored value that is
// not a default, then system. With "fr" stored and mode "en", the answer is "fr" if locked and
// "en" if not.
QString CoreBridge::chooseLanguage(const QVariantMap &storeEntry,
				   const QString &mode, const QString &system)
{
	const QString stored = storeEntry.value("v").toString();
	if (isLanguage(stored) && storeEntry.value("lock").toBool())
		return stored;
	if (isLanguage(mode))
		return mode;
	// Only an empty mode lets the unlocked stored value through. An explicit "system" skips it and
	// reaches the last line.
	if (mode.isEmpty() && isLanguage(stored) &&
	    storeEntry.value("src").toString() != QLatin1String("default"))
		return stored;
	return system;
}

QString CoreBridge::effectiveLanguage() const
{
	const QVariantMap settings = link_.settings();
	const QString shown = link_.pref(shownKey).toString();
	return chooseLanguage(settings.value(languageKey).toMap(), languageMode_,
			      settings.isEmpty() && isLanguage(shown) ? shown : systemLanguage());
}

bool CoreBridge::languageLocked() const
{
	return link_.settings().value(languageKey).toMap().value("lock").toBool();
}

QLocale CoreBridge::locale() const
{
	return language_ == QLatin1String("en")
		       ? QLocale(QLocale::English, QLocale::Canada)
		       : QLocale(QLocale::French, QLocale::Canada);
}

void CoreBridge::initLanguage()
{
	// Read first, because effectiveLanguage() takes languageMode_ into account.
	languageMode_ = prefs_.value("ui/language").toString();
	applyLanguage();
}

void CoreBridge::setLanguageMode(const QString &mode)
{
	if (mode != QLatin1String("system") && !isLanguage(mode))
		return;
	languageMode_ = mode;
	setPref("ui/language", mode);
	const auto entry = link_.settings().constFind(languageKey);
	if (entry == link_.settings().constEnd() ||
	    entry->toMap().value("edit").toBool()) {
		// "system" is no language tag, so it clears the core's value instead of being stored
		// there.
		if (isLanguage(mode))
			setSetting(languageKey, mode);
		else
			resetSetting(languageKey);
	}
	applyLanguage();
	// Sent even when applyLanguage() returns early: going from "en" to "system" on an English
	// computer changes the mode but not the language.
	emit languageChanged();
}

void CoreBridge::applyLanguage()
{
	const QString lang = effectiveLanguage();
	if (lang == language_)
		return;

	if (!catalogues_.use(lang))
		log(QStringLiteral("warn"),
		    QStringLiteral("no translation for %1").arg(lang));

	// Set before locale() and the signals below, whose receivers read the new language.
	language_ = lang;
	link_.setPref(shownKey, lang);
	areas_->notices.setLanguage(lang);
	QLocale::setDefault(locale());
	if (auto *engine = qobject_cast<QQmlEngine *>(qjsEngine(this)))
		engine->retranslate();
	emit languageChanged();
	emit provChanged();

	if (link_.running()) {
		send("prov.language", {{"language", languageTag()}});
		areas_->records.placesArrived(true);
	}
}
