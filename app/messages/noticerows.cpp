/*
 * Works out three values of a notice's row: its id, its title and whether it is unread. The
 * constructor asks for the three role numbers once, after the base class has the names, so that
 * compute only compares integers.
 */
#include "noticerows.h"

#include <QJsonArray>

namespace {

/* The sequence number of Sulvan's last post in the notice; 0 when none. */
int lastSulvan(const QJsonObject &notice)
{
	int last = 0;
	for (const QJsonValue &v : notice.value("posts").toArray()) {
		const QJsonObject post = v.toObject();
		if (post.value("from").toString() == QLatin1String("sulvan"))
			last = qMax(last, post.value("seq").toInt());
	}
	return last;
}

} // namespace

NoticeRows::NoticeRows(QObject *parent)
	: RowModel("id",
		   {{"kind", QMetaType::fromType<QString>()},
		    {"status", QMetaType::fromType<QString>()},
		    {"posts", QMetaType::fromType<QVariantList>()},
		    {"created_at", QMetaType::fromType<double>()}},
		   {{"noticeId", false}, {"title", false}, {"unread", false}}, parent),
	  idRole_(role("noticeId")), titleRole_(role("title")), unreadRole_(role("unread"))
{
}

QVariant NoticeRows::compute(const QJsonObject &row, int role) const
{
	if (role == idRole_)
		return row.value("id").toString();
	if (role == titleRole_)
		return row.value("title").toVariant();
	// Posts from others don't count: with read_seq 4, Sulvan's posts 3 and 6 and another's 7 give
	// 6 > 4, so unread.
	if (role == unreadRole_)
		return lastSulvan(row) > row.value("read_seq").toInt();
	return {};
}
