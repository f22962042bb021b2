// The objects that the screens reach by name, as singletons of the module
// SvIlo: so that the module's types describe them and its screens are
// checked against them. Each instance is the one the program (or a
// test's host) gave the engine with setScreenObject (screenobjects.h).
// Those that a host may lack (Alerts, Headsets, X11Popup, SystemTray)
// stay context properties, which the screens test with typeof: a
// singleton's name is always defined.
#pragma once

#include "apptheme.h"
#include "audiosetup.h"
#include "contactsfilter.h"
#include "corebridge.h"
#include "diag.h"
#include "historyshown.h"
#include "noticerows.h"
#include "popupbridge.h"
#include "screenobjects.h"
#include "shares.h"
#include "storenotices.h"
#include "updater.h"
#include "voicemailstore.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

/* The engine's instance under name, kept by the program rather than by
 * the engine; null when none of that type was given. */
template <typename T>
T *screenSingleton(QQmlEngine *engine, const char *name)
{
	T *object = qobject_cast<T *>(screenObject(*engine, name));
	if (object)
		QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
	return object;
}

/* The singleton Name of the module, an object of class Type. moc expands
 * the macro, and so registers each wrapper. */
#define SVILO_SCREEN_SINGLETON(Type, Name)                                      \
	struct Name##Singleton {                                                \
		Q_GADGET                                                        \
		QML_FOREIGN(Type)                                               \
		QML_NAMED_ELEMENT(Name)                                         \
		QML_SINGLETON                                                   \
	public:                                                                 \
		static Type *create(QQmlEngine *engine, QJSEngine *)            \
		{                                                               \
			return screenSingleton<Type>(engine, #Name);            \
		}                                                               \
	};

SVILO_SCREEN_SINGLETON(CoreBridge, Core)
SVILO_SCREEN_SINGLETON(Shares, Shares)
SVILO_SCREEN_SINGLETON(VoicemailStore, Voicemail)
SVILO_SCREEN_SINGLETON(Diagnostics, Diag)
SVILO_SCREEN_SINGLETON(AudioAssistant, AudioSetup)
SVILO_SCREEN_SINGLETON(ContactsFilter, ContactsShown)
SVILO_SCREEN_SINGLETON(HistoryShown, HistoryShown)
SVILO_SCREEN_SINGLETON(NoticeRows, NoticeRows)
SVILO_SCREEN_SINGLETON(StoreNotices, StoreNotices)
SVILO_SCREEN_SINGLETON(AppTheme, AppTheme)
SVILO_SCREEN_SINGLETON(Updater, Updater)
/* The incoming-call window's process: the call that the main process
 * sent. */
SVILO_SCREEN_SINGLETON(Bridge, IncomingCall)

/* What Core.settingValue returns, the type of the screens' properties
 * that hold it. */
struct SettingValueType {
	Q_GADGET
	QML_FOREIGN(SettingValue)
	QML_NAMED_ELEMENT(SettingValue)
	QML_UNCREATABLE("Core.settingValue(key) gives a setting's value")
};
