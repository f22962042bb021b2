/*
 * Swaps the application's translators for one language's, loading the .qm resources in name order
 * and owning those installed.
 */
#include "catalogues.h"

#include <QCoreApplication>
#include <QDir>

bool Catalogues::use(const QString &lang)
{
	clear();
	const QDir dir(QStringLiteral(":/i18n/") + lang);
	const QStringList files =
		dir.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
	for (const QString &file : files) {
		auto translator = std::make_unique<QTranslator>();
		if (!translator->load(dir.filePath(file)))
			continue;
		// Qt searches the last installed first, so for a text in two catalogues the later file
		// name wins.
		QCoreApplication::installTranslator(translator.get());
		installed_.push_back(std::move(translator));
	}
	return !installed_.empty();
}

void Catalogues::clear()
{
	for (const auto &translator : installed_)
		QCoreApplication::removeTranslator(translator.get());
	installed_.clear();
}
