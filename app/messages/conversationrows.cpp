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

void ConversationRows::showPlaces(const QList<QJsonObject> &all, const std::vector<int> &listed,
				  const std::vector<int> &wanted)
{
	Q_ASSERT(size_t(count()) == listed.size());
	size_t i = 0;
	size_t j = 0;
	int row = 0;
	while (i < listed.size() || j < wanted.size()) {
		if (i < listed.size() && j < wanted.size() && listed[i] == wanted[j]) {
			++i;
			++j;
			++row;
			continue;
		}
		const bool out = j == wanted.size() || (i < listed.size() && listed[i] < wanted[j]);
		if (out) {
			size_t end = i;
			while (end < listed.size() && (j == wanted.size() || listed[end] < wanted[j]))
				++end;
			removeAt(row, int(end - i));
			i = end;
			continue;
		}
		QList<QJsonObject> in;
		while (j < wanted.size() && (i == listed.size() || wanted[j] < listed[i]))
			in.append(all.at(wanted[j++]));
		insertAt(row, in);
		row += int(in.size());
	}
}

QVariant ConversationRows::compute(const QJsonObject &row, int role) const
{
	if (role == previewRole_)
		return oneLine(row.value("last_body").toString());
	return TimedRows::compute(row, role);
}
