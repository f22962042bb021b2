// The French catalogues (app/i18n/*_fr_CA.ts) follow one typography, the
// Quebec one, and one vocabulary: no space before "?", "!" and ";", a
// no-break space before ":" and inside « », the curly apostrophe only, and
// "Boîte vocale" as the one name of the voicemail; the bridge's notices,
// call-end texts and "à l'instant" keep the plain apostrophe they are
// given with. Every translation of every catalogue is read, the plural
// forms too. And every text that the
// screens ask for (qsTr, qsTranslate in app/qml) has its French
// translation: a text whose entry differs from it only by its spaces or
// quotes (a no-break space in the catalogue, a plain one in the screen)
// is never found by the lookup, and shows in English.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Rule {
	const char *name;
	const char *pattern;
};

/* What a French text must not hold. Its spaces are written out: a space
 * is a plain one, a no-break one (U+00A0) or a narrow one (U+202F). A
 * colon followed by more than a blank ("sip:pbx", "%1:%2") is no
 * punctuation, and needs no space; one no-break space means one. */
const Rule rules[] = {
	{"straight apostrophe", "'"},
	{"space before ? ! or ;", "[ \\n\\x{a0}\\x{202f}][?!;]"},
	{"no no-break space before :", "(?<![^ \\n\\x{a0}\\x{202f}]\\x{a0}):(?=[ \\n\\x{a0}]|$)"},
	{"no no-break space after «", "«(?!\\x{a0}[^ \\n\\x{a0}\\x{202f}])"},
	{"no no-break space before »", "(?<![^ \\n\\x{a0}\\x{202f}]\\x{a0})»"},
	{"voicemail not named Boîte vocale", "(?i)messagerie vocale"},
};

/* The texts given with the plain apostrophe: the bridge's notices, its
 * call-end texts and its relative time. */
const char *const plainApostrophe[] = {
	"à l'instant",
	"Échec de l'appel (%1)",
	"Votre ligne n'est pas encore connectée. Réessayez dans un instant.",
	"Serveur d'activation injoignable, nouvel essai sous peu.",
	"Adresse du serveur d'activation invalide.",
	"Message non envoyé\u00a0: l'envoi de fichiers n'est pas encore offert.",
	"Message non envoyé\u00a0: ce poste n'existe pas.",
	"Réglage refusé par l'administrateur\u00a0: %1",
	"La connexion n'est pas encore offerte. Utilisez le code d'activation.",
	"Cette personne n'était plus dans la conférence.",
	"Le statut d'agent n'a pas changé (%1).",
	"L'opérateur a refusé ces fichiers.",
	"La connexion au compte Sulvan n'a pas pu démarrer.",
	"La connexion au compte Sulvan n'a pas abouti.",
	"Ce téléphone a été désactivé par l'administrateur.",
	"Ce téléphone a été remplacé par un autre ordinateur. Activez-le de nouveau pour l'utiliser ici.",
	"Votre réponse n'a pas pu être envoyée à Sulvan. Réessayez.",
	"Votre choix n'a pas pu être envoyé à Sulvan. Réessayez.",
};

bool writtenWithPlainApostrophe(const QString &text)
{
	return std::any_of(std::begin(plainApostrophe), std::end(plainApostrophe),
			   [&](const char *t) { return text == QString::fromUtf8(t); });
}

struct Translation {
	QString catalogue, context, source, comment, text;
};

/* Every translation of one catalogue, each plural form on its own; what
 * cannot be read is told in errors. */
QList<Translation> translationsOf(const QString &path, QStringList &errors)
{
	QList<Translation> out;
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly)) {
		errors << path + QStringLiteral(": ") + file.errorString();
		return out;
	}
	QXmlStreamReader xml(&file);
	QString context, source, comment;
	bool plural = false;
	while (!xml.atEnd()) {
		if (xml.readNext() != QXmlStreamReader::StartElement)
			continue;
		const auto name = xml.name();
		if (name == u"name")
			context = xml.readElementText();
		else if (name == u"message") {
			plural = xml.attributes().value("numerus") == u"yes";
			comment.clear();
		} else if (name == u"source")
			source = xml.readElementText();
		else if (name == u"comment")
			comment = xml.readElementText();
		else if (name == u"numerusform" || (name == u"translation" && !plural))
			out.append({QFileInfo(path).fileName(), context, source, comment, xml.readElementText()});
	}
	if (xml.hasError())
		errors << path + QStringLiteral(": ") + xml.errorString();
	return out;
}

QList<Translation> frenchTranslations(QStringList &errors)
{
	QList<Translation> out;
	const QDir dir(QStringLiteral(SVILO_I18N_DIR));
	for (const QString &name : dir.entryList({QStringLiteral("*_fr_CA.ts")}, QDir::Files))
		out += translationsOf(dir.filePath(name), errors);
	return out;
}

/* A text the screens ask to be translated: its context (the file's name
 * for qsTr), its text and its disambiguation, and where it is asked. */
struct Asked {
	QString context, source, comment, where;
};

/* The body of a QML string literal, its escapes undone. */
QString unescaped(const QString &body)
{
	QString out;
	for (qsizetype i = 0; i < body.size(); ++i) {
		if (body[i] != u'\\' || i + 1 == body.size()) {
			out += body[i];
			continue;
		}
		const QChar c = body[++i];
		if (c == u'n')
			out += u'\n';
		else if (c == u't')
			out += u'\t';
		else if (c == u'u' && i + 4 < body.size()) {
			out += QChar(body.mid(i + 1, 4).toUShort(nullptr, 16));
			i += 4;
		} else
			out += c;
	}
	return out;
}

/* Every qsTr("…"[, "…"]) and qsTranslate("…", "…"[, "…"]) of the screens'
 * files under dir. */
QList<Asked> askedTexts(const QString &dir)
{
	static const QString literal = QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"");
	static const QRegularExpression tr(QStringLiteral("\\bqsTr\\(\\s*") + literal +
					   QStringLiteral("(?:\\s*,\\s*") + literal + QStringLiteral(")?"));
	static const QRegularExpression translate(QStringLiteral("\\bqsTranslate\\(\\s*") + literal +
						  QStringLiteral("\\s*,\\s*") + literal +
						  QStringLiteral("(?:\\s*,\\s*") + literal + QStringLiteral(")?"));
	QList<Asked> out;
	QDirIterator files(dir, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
	while (files.hasNext()) {
		const QString path = files.next();
		QFile file(path);
		if (!file.open(QIODevice::ReadOnly))
			continue;
		const QString text = QString::fromUtf8(file.readAll());
		const QString context = QFileInfo(path).completeBaseName();
		for (auto m = tr.globalMatch(text); m.hasNext();) {
			const auto match = m.next();
			out.append({context, unescaped(match.captured(1)), unescaped(match.captured(2)), path});
		}
		for (auto m = translate.globalMatch(text); m.hasNext();) {
			const auto match = m.next();
			out.append({unescaped(match.captured(1)), unescaped(match.captured(2)),
				    unescaped(match.captured(3)), path});
		}
	}
	return out;
}

/* A text as the eye reads it: every kind of space one plain space, every
 * kind of quote and apostrophe one straight quote. */
QString looseForm(QString text)
{
	static const QRegularExpression spaces(QStringLiteral("[\\s\\x{a0}\\x{202f}]+"));
	static const QRegularExpression quotes(QStringLiteral("[«»“”„\"]"));
	static const QRegularExpression apostrophes(QStringLiteral("[‘’`]"));
	text.replace(spaces, QStringLiteral(" "));
	text.replace(quotes, QStringLiteral("\""));
	text.replace(apostrophes, QStringLiteral("'"));
	return text.trimmed();
}

} // namespace

class TestFrenchCatalogues : public QObject
{
	Q_OBJECT

private slots:
	void rulesCatchTheirFault_data();
	void rulesCatchTheirFault();
	void everyTranslationFollowsTheRules_data();
	void everyTranslationFollowsTheRules();
	void everyAskedTextIsTranslated();
};

/* Each rule on a text that breaks it and on the same text written right,
 * so that a rule that matches nothing (or everything) shows here. */
void TestFrenchCatalogues::rulesCatchTheirFault_data()
{
	QTest::addColumn<QString>("rule");
	QTest::addColumn<QString>("wrong");
	QTest::addColumn<QString>("right");
	const auto row = [](const char *rule, const char *wrong, const char *right) {
		QTest::newRow(wrong) << rule << QString::fromUtf8(wrong) << QString::fromUtf8(right);
	};
	row("straight apostrophe", "L'appel", "L’appel");
	row("space before ? ! or ;", "Supprimer ?", "Supprimer?");
	row("space before ? ! or ;", "Merci\u202f!", "Merci!");
	row("space before ? ! or ;", "Il sonne ; il répond", "Il sonne; il répond");
	row("no no-break space before :", "Votre numéro : %1", "Votre numéro\u00a0: %1");
	row("no no-break space before :", "Votre numéro\u202f: %1", "Votre numéro\u00a0: %1");
	row("no no-break space before :", "Vous : ", "Vous\u00a0: ");
	row("no no-break space before :", "Référence :", "Référence\u00a0:");
	row("no no-break space before :", "Vous: %1", "facultatif, p. ex. sip:pbx");
	row("no no-break space before :", "Vous\u00a0\u00a0: %1", "Vous\u00a0: %1");
	row("no no-break space after «", "« %1\u00a0»", "«\u00a0%1\u00a0»");
	row("no no-break space after «", "«\u00a0\u00a0%1\u00a0»", "«\u00a0%1\u00a0»");
	row("no no-break space before »", "«\u00a0%1 »", "«\u00a0%1\u00a0»");
	row("no no-break space before »", "«\u00a0%1\u00a0\u00a0»", "«\u00a0%1\u00a0»");
	row("voicemail not named Boîte vocale", "Messagerie vocale", "Boîte vocale");
	row("voicemail not named Boîte vocale", "la messagerie vocale de %1", "la boîte vocale de %1");
}

void TestFrenchCatalogues::rulesCatchTheirFault()
{
	QFETCH(QString, rule);
	QFETCH(QString, wrong);
	QFETCH(QString, right);
	const Rule *found = std::find_if(std::begin(rules), std::end(rules),
					 [&](const Rule &r) { return rule == QString::fromUtf8(r.name); });
	QVERIFY(found != std::end(rules));
	const QRegularExpression re(QString::fromUtf8(found->pattern));
	QVERIFY2(re.isValid(), qPrintable(re.errorString()));
	QVERIFY(re.match(wrong).hasMatch());
	QVERIFY(!re.match(right).hasMatch());
}

void TestFrenchCatalogues::everyTranslationFollowsTheRules_data()
{
	QTest::addColumn<QString>("pattern");
	for (const Rule &r : rules)
		QTest::newRow(r.name) << QString::fromUtf8(r.pattern);
}

void TestFrenchCatalogues::everyTranslationFollowsTheRules()
{
	QFETCH(QString, pattern);
	const QRegularExpression re(pattern);
	const bool apostrophes = QLatin1String(QTest::currentDataTag()) == "straight apostrophe";
	QStringList errors;
	const QList<Translation> texts = frenchTranslations(errors);
	QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
	/* Each area has its catalogue, and each catalogue its texts. */
	QVERIFY2(texts.size() > 1000, qPrintable(QString::number(texts.size())));
	QStringList broken;
	for (const Translation &t : texts)
		if (re.match(t.text).hasMatch() && !(apostrophes && writtenWithPlainApostrophe(t.text)))
			broken << QStringLiteral("%1 %2 \"%3\": \"%4\"")
					  .arg(t.catalogue, t.context, t.source, t.text);
	QVERIFY2(broken.isEmpty(), qPrintable(QString::number(broken.size()) + " texts:\n" +
					      broken.join('\n')));
}

void TestFrenchCatalogues::everyAskedTextIsTranslated()
{
	QStringList errors;
	QSet<QString> keys;
	QHash<QString, QString> loose;
	for (const Translation &t : frenchTranslations(errors)) {
		if (t.text.isEmpty())
			continue;
		const QString key = t.context + u'\x1f' + t.source + u'\x1f' + t.comment;
		keys.insert(key);
		loose.insert(t.context + u'\x1f' + looseForm(t.source), t.catalogue + ": \"" + t.source + "\"");
	}
	QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
	const QList<Asked> asked = askedTexts(QStringLiteral(SVILO_QML_DIR));
	QVERIFY2(asked.size() > 500, qPrintable(QString::number(asked.size())));
	QStringList missing;
	for (const Asked &a : asked) {
		if (keys.contains(a.context + u'\x1f' + a.source + u'\x1f' + a.comment))
			continue;
		const QString near = loose.value(a.context + u'\x1f' + looseForm(a.source));
		missing << QStringLiteral("%1 %2 \"%3\"%4")
				   .arg(QFileInfo(a.where).fileName(), a.context, a.source,
					near.isEmpty() ? QString() : QStringLiteral(", beside %1 (only spaces or quotes differ)").arg(near));
	}
	missing.removeDuplicates();
	QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + " texts:\n" + missing.join('\n')));
}

QTEST_GUILESS_MAIN(TestFrenchCatalogues)
#include "tst_frenchcatalogues.moc"
