// The rows of the messages area made from what the core lists: a
// conversation row of the list (chat or text), a message row of the open
// conversation, and the parts of the ids and addresses they are keyed by.
// Pure functions, safe on any thread.
#pragma once

#include "conversationrow.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace chatrows {

/* The part after the last "/": the extension of a chat address, the
 * other party's number of a text conversation's id. */
QString afterLastSlash(const QString &text);
/* The company of a chat address ("ext:acme/201" gives "acme"). */
QString companyOf(const QString &address);
/* The box of a text conversation's id ("sms:15550100/1555..." gives
 * "15550100"); empty for any other id. */
QString boxOf(const QString &conversation);

/* The digits 0 to 9 of a text, in order. */
QString digitsOf(const QString &text);
/* The other party's number as compared and called: the decimal digits of
 * any script, without the leading 1 of eleven. */
QString peerDigits(const QString &text);

/* The last message of a conversation row: deleted (chat only), else its
 * body, else its first attachment's name, else nothing; the body and the
 * name from the network set apart (bidi::isolated). */
LastMessage lastOf(const QJsonObject &last, bool chat);
/* The second line of a row in the language in force: "Message deleted",
 * the body, "File: <name>", or empty. */
QString lastWords(const ConversationFields &row);

/* A row of the list from a conversation of "chat.list"; name: its title
 * or the name of its peer, me: the user's main chat address. */
ConversationRow chatRow(const QJsonObject &c, const QString &name, const QString &me);
/* A row of the list from a conversation of "sms.list", without its name;
 * place: that of the rows of its box (made by smsPlace). */
ConversationFields smsRow(const QJsonObject &c, const ConversationPlaceRef &place);
/* The place of the text conversations of a box: the box as given, and as
 * shown. */
ConversationPlaceRef smsPlace(const QString &box, const QString &shown);

/* The highest "read_seq" among members other than me (0 when none). */
qint64 peersRead(const QJsonArray &members, const QString &me);
/* A message row of a chat conversation; readUpTo: the peers' read
 * position. */
QJsonObject chatMessage(const QJsonObject &m, qint64 readUpTo);
/* A message row of a text conversation. */
QJsonObject smsMessage(const QJsonObject &m);

/* The texts' translation context. */
class ChatRows
{
	Q_DECLARE_TR_FUNCTIONS(ChatRows)
};

} // namespace chatrows
