// Every QML module that the screens load is installed: the modules that
// the program's QML files import, and in turn what those modules import
// (their qmldir's imports and dependencies, their own QML files and the
// implementation modules that their plugins load by themselves, such as
// the Qt Quick Dialogs' own file dialog), each imported by a QML engine
// as the program's engine imports it. A missing one fails with its name
// and with the file that wanted it: a screen would stop there, or end the
// program, on a machine set up by the set-up script alone.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QtTest>

namespace {

/* The module of the program's own QML, loaded from its resources. */
const QString ownModule = QStringLiteral("SvIlo");

struct Wanted {
	QString uri;
	QString by; // the file or module that imports it
};

/* The modules that a QML file imports by name (not folders by path). */
QStringList importsOf(const QString &path)
{
	static const QRegularExpression line(QStringLiteral(R"(^\s*import\s+([A-Za-z_][\w.]*))"),
					     QRegularExpression::MultilineOption);
	QFile file(path);
	if (!file.open(QIODevice::ReadOnly))
		return {};
	QStringList out;
	const QString text = QString::fromUtf8(file.readAll());
	for (auto m = line.globalMatch(text); m.hasNext();)
		out << m.next().captured(1);
	return out;
}

/* A file of another style or platform (a "+Selector" folder), which the
 * program's Basic style never loads. */
bool selected(const QString &relativePath)
{
	return relativePath.startsWith(QLatin1Char('+')) || relativePath.contains(QLatin1String("/+"));
}

class ModuleWalk
{
public:
	explicit ModuleWalk(QQmlEngine &engine) : engine_(engine)
	{
		for (const QString &p : engine.importPathList())
			if (!p.startsWith(QLatin1String("qrc:")) && !p.startsWith(QLatin1Char(':')))
				paths_ << p;
	}

	void want(const QString &uri, const QString &by)
	{
		if (uri != ownModule)
			queue_.append({uri, by});
	}

	/* Walks everything wanted so far; the modules not found, each as
	 * "uri (wanted by ...)". */
	QStringList missing()
	{
		QStringList out;
		while (!queue_.isEmpty()) {
			const Wanted w = queue_.takeFirst();
			if (seen_.contains(w.uri))
				continue;
			seen_.insert(w.uri);
			if (!imports(w.uri)) {
				out << QStringLiteral("%1 (wanted by %2)").arg(w.uri, w.by);
				continue;
			}
			/* A module that the Qt libraries register themselves has no
			 * folder to walk. */
			const QString dir = folderOf(w.uri);
			if (!dir.isEmpty())
				walkModule(w.uri, dir);
		}
		return out;
	}

private:
	/* Whether the engine imports the module. */
	bool imports(const QString &uri)
	{
		QQmlComponent probe(&engine_);
		probe.setData(QStringLiteral("import QtQml\nimport %1\nQtObject {}\n").arg(uri).toUtf8(),
			      QUrl(QStringLiteral("file:///imports.qml")));
		if (probe.isError())
			qWarning().noquote() << probe.errorString();
		return probe.isReady();
	}

	QString folderOf(const QString &uri) const
	{
		const QString rel = QString(uri).replace(QLatin1Char('.'), QLatin1Char('/'));
		for (const QString &p : paths_)
			if (QFileInfo::exists(p + QLatin1Char('/') + rel + QStringLiteral("/qmldir")))
				return p + QLatin1Char('/') + rel;
		return {};
	}

	void walkModule(const QString &uri, const QString &dir)
	{
		QFile qmldir(dir + QStringLiteral("/qmldir"));
		if (!qmldir.open(QIODevice::ReadOnly))
			return;
		const QStringList lines = QString::fromUtf8(qmldir.readAll()).split(QLatin1Char('\n'));
		for (const QString &raw : lines) {
			const QStringList w = raw.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
			if (w.isEmpty())
				continue;
			/* Imports and dependencies; an optional import is another
			 * style, the default one is the program's Basic. */
			if ((w[0] == QLatin1String("import") || w[0] == QLatin1String("depends")) && w.size() > 1)
				want(w[1], uri);
			else if (w[0] == QLatin1String("default") && w.size() > 2)
				want(w[2], uri);
			else if (w.last().endsWith(QLatin1String(".qml")) && !selected(w.last()))
				for (const QString &i : importsOf(dir + QLatin1Char('/') + w.last()))
					want(i, uri + QLatin1Char('/') + w.last());
		}
		for (const char *impl : {"impl", "quickimpl"})
			if (QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(impl) + QStringLiteral("/qmldir")))
				want(uri + QLatin1Char('.') + QLatin1String(impl), uri);
	}

	QQmlEngine &engine_;
	QStringList paths_;
	QList<Wanted> queue_;
	QSet<QString> seen_;
};

} // namespace

class TestQmlImports : public QObject
{
	Q_OBJECT

private slots:
	void everyModuleIsInstalled();
};

void TestQmlImports::everyModuleIsInstalled()
{
	/* The program links Qt Quick, and with it the QtQml.Models that
	 * QtQml imports: load it so, as the program does. */
	QVERIFY(QQuickItem::staticMetaObject.className());
	QQmlEngine engine;
	ModuleWalk walk(engine);
	const QString root = QStringLiteral(SVILO_QML_DIR);
	int files = 0;
	QDirIterator it(root, {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
	while (it.hasNext()) {
		const QString path = it.next();
		++files;
		for (const QString &uri : importsOf(path))
			walk.want(uri, QDir(root).relativeFilePath(path));
	}
	QVERIFY2(files > 0, SVILO_QML_DIR);
	const QStringList missing = walk.missing();
	QVERIFY2(missing.isEmpty(),
		 qPrintable("QML modules not installed (scripts/setup.sh): " + missing.join("; ")));
}

QTEST_MAIN(TestQmlImports)
#include "tst_qmlimports.moc"
