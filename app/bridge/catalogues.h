// The translation catalogues of one language. Each area keeps its own
// (:/i18n/<language>/<area>.qm, from app/i18n/<area>_<language>_<COUNTRY>.ts);
// a language in use has all of them installed. Interface thread only.
#pragma once

#include <QString>
#include <QTranslator>

#include <memory>
#include <vector>

class Catalogues
{
public:
	Catalogues() = default;
	Catalogues(const Catalogues &) = delete;
	Catalogues &operator=(const Catalogues &) = delete;
	~Catalogues() { clear(); }

	/* Takes the catalogues in use out of the application and installs
	 * every catalogue of lang ("fr", "en"). Returns false when lang has
	 * none, which leaves the source texts in force. */
	bool use(const QString &lang);

private:
	void clear();

	std::vector<std::unique_ptr<QTranslator>> installed_;
};
