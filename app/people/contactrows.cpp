#include "contactrows.h"

#include "numberforms.h"

#include <QCoreApplication>

namespace {

const QList<RowModel::Member> members = {
	{"id", QMetaType::fromType<QString>()},
	{"name", QMetaType::fromType<QString>()},
	{"number", QMetaType::fromType<QString>()},
	{"source", QMetaType::fromType<QString>()},
	{"favorite", QMetaType::fromType<bool>()},
	{"bookName", QMetaType::fromType<QString>()},
	/* The record of a contact of a book; a directory row has none. */
	{"contact", QMetaType::fromType<QVariantMap>()},
};

} // namespace

ContactRows::ContactRows() : RowModel("id", members, {{"initial"}, {"numberLine", true}}) {}

QString ContactRows::numberKeyOf(const QJsonObject &row) const
{
	return numberforms::numberKey(row.value("number").toString());
}

QVariant ContactRows::compute(const QJsonObject &row, int role) const
{
	if (computedName(role) == "initial") {
		const QString name = row.value("name").toString();
		if (name.isEmpty())
			return QStringLiteral("?");
		/* The first character, a pair of surrogates included. */
		return name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
	}
	const QString source = row.value("source").toString();
	const QString pretty = numberforms::prettyNumber(row.value("number").toString());
	if (source == QLatin1String("shared"))
		return pretty + QStringLiteral("  ·  ") + row.value("bookName").toString();
	if (source == QLatin1String("directory"))
		return pretty + QStringLiteral("  ·  ") +
		       QCoreApplication::translate("ContactRow", "Directory");
	return pretty;
}
