/*
 * Turns a failure into one translated sentence. The code word is looked up in a fixed table, whose
 * entry holds the source text and says which detail of the failure goes into it. One case is
 * decided ahead of the table, and a code found nowhere gets a general sentence.
 */
#include "failuretext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace release {

namespace {

/* What a reason's %1 stands for. */
enum class Fill { Nothing, Version, Folder, Target };

// The text is kept untranslated and only marked for the translation tools; filled translates it at
// each call, so the sentence follows a change of language.
struct Reason {
	const char *code;
	const char *text;
	Fill fill;
};

/* A refused release that isn't newer is told as such, whatever its
 * signature: that alone refuses it. */
constexpr Reason notNewer{"signature_invalid",
			  QT_TRANSLATE_NOOP("Updater",
					    "Version %1 was refused: it isn't newer than this one."),
			  Fill::Version};

// Codes are compared exactly, and the first match wins. An entry's fill must agree with its text:
// with Nothing, a %1 would stay visible in the sentence, and any other fill needs a %1 to replace.
constexpr Reason reasons[] = {
	{"feed_unreachable", QT_TRANSLATE_NOOP("Updater", "Can't reach the update server."),
	 Fill::Nothing},
	{"feed_not_allowed",
	 QT_TRANSLATE_NOOP("Updater", "The update server's address isn't allowed."), Fill::Nothing},
	{"feed_invalid", QT_TRANSLATE_NOOP("Updater", "The update server's answer can't be read."),
	 Fill::Nothing},
	{"package_not_allowed",
	 QT_TRANSLATE_NOOP("Updater", "The new version's download address isn't allowed."),
	 Fill::Nothing},
	{"no_checksum",
	 QT_TRANSLATE_NOOP("Updater", "Version %1 has no valid checksum on the server."),
	 Fill::Version},
	{"no_signature",
	 QT_TRANSLATE_NOOP("Updater", "Version %1 has no valid signature on the server."),
	 Fill::Version},
	{"download_failed", QT_TRANSLATE_NOOP("Updater", "The download of version %1 failed."),
	 Fill::Version},
	{"verify_failed",
	 QT_TRANSLATE_NOOP("Updater",
			   "The download of version %1 is damaged: its checksum doesn't match."),
	 Fill::Version},
	{"signature_invalid",
	 QT_TRANSLATE_NOOP("Updater", "Version %1 was refused: its signature isn't valid."),
	 Fill::Version},
	{"cannot_write", QT_TRANSLATE_NOOP("Updater", "Can't save the update in %1."), Fill::Folder},
	{"cannot_replace", QT_TRANSLATE_NOOP("Updater", "Can't replace %1 with the new version."),
	 Fill::Target},
	{"notes_unreachable",
	 QT_TRANSLATE_NOOP("Updater",
			   "The release notes can't be shown: the update server can't be reached."),
	 Fill::Nothing},
	{"notes_not_allowed",
	 QT_TRANSLATE_NOOP("Updater",
			   "The release notes can't be shown: their address isn't allowed."),
	 Fill::Nothing},
	{"notes_invalid",
	 QT_TRANSLATE_NOOP("Updater",
			   "The release notes can't be shown: the update server's answer can't be read."),
	 Fill::Nothing},
};

QString filled(const Reason &reason, const Failure &failure)
{
	const QString text = QCoreApplication::translate("Updater", reason.text);
	switch (reason.fill) {
	case Fill::Nothing:
		return text;
	case Fill::Version:
		return text.arg(failure.version);
	case Fill::Folder:
		// Names the folder that holds the target, not the file: "/opt/tools/app" gives
		// "/opt/tools".
		return text.arg(QDir::toNativeSeparators(QFileInfo(failure.target).path()));
	case Fill::Target:
		return text.arg(QDir::toNativeSeparators(failure.target));
	}
	// The cases above return for every Fill; this gives the function a result for any other value.
	return text;
}

} // namespace

QString failureText(const Failure &failure)
{
	// Has to come before the table, whose own "signature_invalid" entry would blame the signature.
	// The code must match as well: a version that isn't newer but whose download failed is still
	// told as a failed download.
	if (failure.notNewer && failure.code == QLatin1String(notNewer.code))
		return filled(notNewer, failure);
	for (const Reason &reason : reasons)
		if (failure.code == QLatin1String(reason.code))
			return filled(reason, failure);
	return QCoreApplication::translate("Updater", "The update failed (%1).").arg(failure.code);
}

} // namespace release
