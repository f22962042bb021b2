/*
 * Sets up the dialer's lines through the core double, then reads back the commands it recorded,
 * filtered by name.
 */
#include "dialer_test.h"

#include "core_double.h"

void DialerTest::setLines(const QJsonArray &accounts, const QStringList &states)
{
	deliver("prov.config");
	CoreDouble::answer("account.list",
			   {{"ok", true}, {"data", QJsonObject{{"accounts", accounts}}}});
	// Stops at the shorter list: three accounts with one state give only the first line a state.
	for (qsizetype i = 0; i < accounts.size() && i < states.size(); ++i)
		lineState(accounts.at(i).toObject().value("id").toString(), states.at(i));
}

QStringList DialerTest::suggestedFor()
{
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == "caller_id.suggest")
			out << c.value("to").toString() + "@" + c.value("account").toString();
	return out;
}

QJsonObject DialerTest::suggestion(const QString &to)
{
	// Kept in a local so both iterators belong to one list; walking it backwards meets the newest
	// match first.
	const QList<QJsonObject> sent = CoreDouble::commands();
	for (auto it = sent.crbegin(); it != sent.crend(); ++it)
		if (it->value("cmd").toString() == "caller_id.suggest" &&
		    it->value("to").toString() == to)
			return *it;
	return {};
}

QStringList DialerTest::tones()
{
	QStringList out;
	for (const QJsonObject &c : CoreDouble::commands())
		if (c.value("cmd").toString() == "audio.key_tone")
			out << c.value("key").toString();
	return out;
}
