/*
 * Answers the local time from a replaceable function or the system's clock.
 */
#include "wallclock.h"

namespace {

wallclock::Source source = nullptr;

} // namespace

QDateTime wallclock::now()
{
	return source ? source() : QDateTime::currentDateTime();
}

void wallclock::setSource(Source s)
{
	source = s;
}
