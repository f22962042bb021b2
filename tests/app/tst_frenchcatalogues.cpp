// The French catalogues (app/i18n/*_fr_CA.ts) follow one typography, the
// Quebec one, and one vocabulary: no space before "?", "!" and ";", a
// no-break space before ":" and inside « », the curly apostrophe only, and
// "Boîte vocale" as the one name of the voicemail. Every translation of
// every catalogue is read, the plural forms too.
#include <QDir>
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

struct Translation {
	QString catalogue, context, source, text;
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
	QString context, source;
	bool plural = false;
	while (!xml.atEnd()) {
		if (xml.readNext() != QXmlStreamReader::StartElement)
			continue;
		const auto name = xml.name();
		if (name == u"name")
			context = xml.readElementText();
		else if (name == u"message")
			plural = xml.attributes().value("numerus") == u"yes";
		else if (name == u"source")
			source = xml.readElementText();
		else if (name == u"numerusform" || (name == u"translation" && !plural))
			out.append({QFileInfo(path).fileName(), context, source, xml.readElementText()});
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

} // namespace

class TestFrenchCatalogues : public QObject
{
	Q_OBJECT

private slots:
	void rulesCatchTheirFault_data();
	void rulesCatchTheirFault();
	void everyTranslationFollowsTheRules_data();
	void everyTranslationFollowsTheRules();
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
	QStringList errors;
	const QList<Translation> texts = frenchTranslations(errors);
	QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
	/* Each area has its catalogue, and each catalogue its texts. */
	QVERIFY2(texts.size() > 1000, qPrintable(QString::number(texts.size())));
	QStringList broken;
	for (const Translation &t : texts)
		if (re.match(t.text).hasMatch())
			broken << QStringLiteral("%1 %2 \"%3\": \"%4\"")
					  .arg(t.catalogue, t.context, t.source, t.text);
	QVERIFY2(broken.isEmpty(), qPrintable(QString::number(broken.size()) + " texts:\n" +
					      broken.join('\n')));
}

QTEST_GUILESS_MAIN(TestFrenchCatalogues)
#include "tst_frenchcatalogues.moc"
