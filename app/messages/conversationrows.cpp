#include "conversationrows.h"

namespace {

/* The text with every run of white space made one space, as the list's
 * single line shows it. */
QString oneLine(const QString &text)
{
	QString out;
	out.reserve(text.size());
	bool space = false;
	for (const QChar c : text) {
		if (c.isSpace()) {
			space = true;
			continue;
		}
		if (space)
			out.append(QLatin1Char(' '));
		space = false;
		out.append(c);
	}
	if (space)
		out.append(QLatin1Char(' '));
	return out;
}

} // namespace

ConversationRows::ConversationRows(QObject *parent)
	: TimedRows("id",
		    {{"id", QMetaType::fromType<QString>()},
		     {"kind", QMetaType::fromType<QString>()},
		     {"peer", QMetaType::fromType<QString>()},
		     {"name", QMetaType::fromType<QString>()},
		     {"last_body", QMetaType::fromType<QString>()},
		     {"last_at", QMetaType::fromType<double>()},
		     {"last_mine", QMetaType::fromType<bool>()},
		     {"last_pending", QMetaType::fromType<bool>()},
		     {"unread", QMetaType::fromType<int>()},
		     {"as", QMetaType::fromType<QString>()},
		     {"as_ext", QMetaType::fromType<QString>()}},
		    QStringLiteral("last_at"), {{"preview", false}}, parent),
	  previewRole_(role("preview"))
{
	setSortKey(QStringLiteral("last_at"), Qt::DescendingOrder);
}

QVariant ConversationRows::compute(const QJsonObject &row, int role) const
{
	if (role == previewRole_)
		return oneLine(row.value("last_body").toString());
	return TimedRows::compute(row, role);
}
