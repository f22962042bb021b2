/*
 * Finds a longest strictly rising run in n log n steps and rebuilds it through back links.
 */
#include "longestrise.h"

#include <algorithm>

std::vector<int> longestRise(const std::vector<int> &values)
{
	/* tails[k]: index of the smallest last value of a rise of k + 1. */
	std::vector<int> tails;
	std::vector<int> before(values.size(), -1);
	for (int i = 0; i < int(values.size()); ++i) {
		// An equal value replaces its twin rather than extending the rise: 3, 1, 2, 2 gives
		// indexes 1, 3.
		const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
						 [&](int t, int v) { return values[t] < v; });
		if (at != tails.begin())
			before[i] = *(at - 1);
		if (at == tails.end())
			tails.push_back(i);
		else
			*at = i;
	}
	std::vector<int> rise;
	for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[i])
		rise.push_back(i);
	std::reverse(rise.begin(), rise.end());
	return rise;
}
