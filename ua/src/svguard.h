// Which lock guards a field: SV_GUARDED_BY(lock) after a member says that
// every read and write of it happens with that lock held. It is a comment
// the compiler checks for spelling only.
#pragma once

#define SV_GUARDED_BY(lock)
