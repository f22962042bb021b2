// The longest run of values that rises, for keeping the most rows of a list
// in place when it takes a new order.
#pragma once

#include <vector>

/* The indexes into values of a longest run that rises, in order. */
std::vector<int> longestRise(const std::vector<int> &values);
