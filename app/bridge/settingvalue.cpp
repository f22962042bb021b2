// The per-key setting of settingvalue.h.
#include "settingvalue.h"

SettingValue::SettingValue(CoreLink &link, const QString &key, QObject *parent)
	: QObject(parent), link_(link), key_(key)
{
	link_.watchSettings({key_}, [this] { emit changed(); });
}
