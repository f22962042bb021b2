// The wall clock that the screens measure the times they show against
// ("3 min ago", "Yesterday"): the system's, in local time, unless another
// source was set (the tests' clock, which moves as they say). For what is
// shown only: spans and time-outs run on the monotonic clock (monoclock.h).
// Interface thread only.
#pragma once

#include <QDateTime>

namespace wallclock {

QDateTime now();

/* Reads source instead of the system's clock; null: the system's again. */
using Source = QDateTime (*)();
void setSource(Source source);

} // namespace wallclock
