// Placeholder state store.
#include "store.h"
