#include "voicemailrows.h"

#include <QRegularExpression>

#include <utility>

namespace {

const QList<RowModel::Member> members = {
	{"id", QMetaType::fromType<QString>()},
	{"line", QMetaType::fromType<int>()},
	{"duration_ms", QMetaType::fromType<int>()},
};

const QList<RowModel::Computed> computed = {
	{"callerName"}, {"callerNumber"}, {"isRead"}, {"isSaved"}, {"receivedAt"},
};

/* Who called, as {name, number}: the service gives an object; a plain text
 * (or a number) counts as a name when it holds more than a number's
 * characters. */
std::pair<QString, QString> callerOf(const QJsonValue &from)
{
	if (from.isObject()) {
		const auto text = [&](const char *key) {
			return from.toObject().value(key).toVariant().toString().trimmed();
		};
		return {text("name"), text("number")};
	}
	const QString text =
		from.isString() || from.isDouble() ? from.toVariant().toString().trimmed() : QString();
	static const QRegularExpression notNumber(QStringLiteral("[^0-9+*#(). -]"));
	if (notNumber.match(text).hasMatch())
		return {text, QString()};
	return {QString(), text};
}

} // namespace

VoicemailRows::VoicemailRows() : RowModel("id", members, computed) {}

QVariant VoicemailRows::compute(const QJsonObject &row, int role) const
{
	const QByteArray name = computedName(role);
	if (name == "callerName")
		return callerOf(row.value("from")).first;
	if (name == "callerNumber")
		return callerOf(row.value("from")).second;
	/* Marks count only as the service's true. */
	if (name == "isRead")
		return row.value("read") == QJsonValue(true);
	if (name == "isSaved")
		return row.value("saved") == QJsonValue(true);
	if (name == "receivedAt")
		return row.value("received_at").toString();
	return {};
}
