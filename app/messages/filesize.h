// A file's size as the screens show it, in the interface language.
#pragma once

#include <QString>

namespace filesize {

/* The size with one decimal in the traditional units (powers of 1024:
 * kB, MB, GB in English, ko, Mo, Go in French), in the en_CA locale when
 * language is exactly "en" and in fr_CA otherwise. bytes is a number from
 * a screen or an event: its fraction is dropped (toward zero), a value
 * that is no number or below 0 counts as 0, one beyond the range of sizes
 * as the largest size. */
QString formatSize(double bytes, const QString &language);

} // namespace filesize
