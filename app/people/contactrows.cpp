#include "contactrows.h"

#include "numberforms.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace {

const QString recordMember = QStringLiteral("record");
const QString contactMember = QStringLiteral("contact");

const QList<RowModel::Member> members = {
	{"id", QMetaType::fromType<QString>()},
	{"name", QMetaType::fromType<QString>()},
	{"number", QMetaType::fromType<QString>()},
	{"source", QMetaType::fromType<QString>()},
	{"favorite", QMetaType::fromType<bool>()},
	{"bookName", QMetaType::fromType<QString>()},
};

/* "contact": the record of a contact of a book, parsed from the row's
 * text when asked for; a directory row has none (an empty map). It
 * stands where the member of that name stood, so its role keeps its
 * number. */
const QList<RowModel::Computed> computed = {{"contact"}, {"initial"}, {"numberLine", true}};

} // namespace

ContactRows::ContactRows() : RowModel("id", members, computed) {}

QString ContactRows::recordText(const QJsonObject &record)
{
	return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

QJsonObject ContactRows::recordOf(const QJsonObject &row)
{
	const QString text = row.value(recordMember).toString();
	return text.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(text.toUtf8()).object();
}

QJsonObject ContactRows::withRecord(const QJsonObject &row)
{
	if (!row.contains(recordMember))
		return row;
	QJsonObject out = row;
	out.remove(recordMember);
	out.insert(contactMember, recordOf(row));
	return out;
}

QJsonObject ContactRows::get(const QString &key) const
{
	return withRecord(RowModel::get(key));
}

QVariantMap ContactRows::item(int row) const
{
	if (row < 0 || row >= count())
		return {};
	return withRecord(rows().at(row)).toVariantMap();
}

QString ContactRows::numberKeyOf(const QJsonObject &row) const
{
	return numberforms::numberKey(row.value("number").toString());
}

QVariant ContactRows::compute(const QJsonObject &row, int role) const
{
	const QByteArray which = computedName(role);
	if (which == "contact")
		return recordOf(row).toVariantMap();
	if (which == "initial") {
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
