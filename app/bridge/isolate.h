// Text from the network (names, numbers, message texts) as the screens
// show it: a text that could reorder what stands around it (right-to-left
// letters, bidirectional controls) comes back wrapped in a first-strong
// isolate (U+2068 ... U+2069), with any isolate end of its own that would
// close the wrapper early left out and an end added for each isolate it
// leaves open (its embeddings and overrides end with the wrapper). Any
// other text comes back unchanged. The one helper for every untrusted text.
#pragma once

#include <QString>

namespace bidi {

QString isolated(const QString &text);

} // namespace bidi
