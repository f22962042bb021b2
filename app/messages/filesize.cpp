/*
 * Turns a byte count into display text: wholeBytes brings the double into the range of qint64,
 * then QLocale writes it, so 1536.7 shows as 1.5 kB in English.
 */
#include "filesize.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace filesize {

namespace {

qint64 wholeBytes(double bytes)
{
	/* 2^63, the first double past the largest size. */
	constexpr double past = 9223372036854775808.0;
	if (std::isnan(bytes) || bytes < 0)
		return 0;
	// Converting a double outside the range of qint64 is undefined in C++, hence the bounds before
	// the cast.
	if (bytes >= past)
		return std::numeric_limits<qint64>::max();
	return qint64(bytes);
}

} // namespace

QString formatSize(double bytes, const QString &language)
{
	const QLocale locale(language == QLatin1String("en") ? QStringLiteral("en_CA")
							      : QStringLiteral("fr_CA"));
	return locale.formattedDataSize(wholeBytes(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace filesize
