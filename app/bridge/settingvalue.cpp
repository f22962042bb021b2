// The per-key setting of settingvalue.h.
#include "settingvalue.h"

SettingValue::SettingValue(Transport &link, const QString &key, QObject *parent)
	: QObject(parent), link_(link), key_(key)
{
	link_.watchSettings({key_}, [this] { emit changed(); });
}

bool SettingValue::flag(const char *name) const
{
	// A missing key gives an empty map and a missing flag an invalid QVariant, so both end as
	// false.
	return link_.settings().value(key_).toMap().value(QLatin1String(name)).toBool();
}
