#include "screenobjects.h"

#include "areas.h"

#include <QPointer>
#include <QQmlEngine>

namespace {

/* The engine keeps each object as a dynamic property of its own, which
 * reads null once the object is gone. */
const QByteArray prefix = QByteArrayLiteral("svilo.screen.");

} // namespace

std::vector<ScreenObject> screenObjects(Areas &areas)
{
	return {
		/* One row per object: {"Name", &areas.member}. */
		{"Shares", &areas.shares},
		{"Voicemail", &areas.voicemailStore},
		{"Diag", &areas.diag},
		{"AudioSetup", &areas.audioSetup},
		{"ContactsShown", &areas.contactsShown},
		{"HistoryShown", &areas.historyShown},
		{"NoticeRows", areas.notices.rows()},
		{"StoreNotices", &areas.storeNotices},
	};
}

void setScreenObject(QQmlEngine &engine, const char *name, QObject *object)
{
	engine.setProperty(prefix + name, QVariant::fromValue(QPointer<QObject>(object)));
}

QObject *screenObject(const QQmlEngine &engine, const char *name)
{
	return engine.property(prefix + name).value<QPointer<QObject>>();
}

QList<std::pair<QByteArray, QObject *>> screenObjectsOf(const QQmlEngine &engine)
{
	QList<std::pair<QByteArray, QObject *>> objects;
	const QList<QByteArray> names = engine.dynamicPropertyNames();
	for (const QByteArray &name : names)
		if (name.startsWith(prefix))
			objects.append({name.mid(prefix.size()),
					engine.property(name).value<QPointer<QObject>>().data()});
	return objects;
}
