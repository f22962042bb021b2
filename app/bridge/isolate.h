// Text from the network (names, numbers, message texts) as the screens
// show it: a text that could reorder what stands around it (right-to-left
// letters, bidirectional controls) comes back wrapped in a first-strong
// isolate (U+2068 ... U+2069), with any isolate end of its own that would
// close the wrapper early left out. Any other text comes back unchanged.
#pragma once

#include <QString>

namespace bidi {

QString isolated(const QString &text);

} // namespace bidi
