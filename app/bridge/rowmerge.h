// How a list model's rows become a given list of rows with the fewest
// notifications: rows whose keys stay keep their place, rows that go and
// rows whose order changed go out, new and moved rows come in where they
// belong, each run of them in one step. The model's own storage stays with
// the model: the walk reads keys and calls back.
#pragma once

#include "longestrise.h"

#include <QHash>

#include <vector>

/* The most runs that go out and come in that a merge makes one at a
 * time: each costs what follows the list (a view, a filter over it) about
 * a pass over its rows, so that beyond them the list is better taken
 * anew at once. */
constexpr int mergeRunsMax = 64;

/* The list holds `count()` rows; `list.keyAt(i)` is the key of its row i,
 * `keyOf(j)` that of given row j, for j < given. Calls, in order,
 * `list.removeRun(first, n)` for each run that goes out, then for each
 * given row j either `list.stays(j)` (row j holds its key already) or, a
 * run at a time, `list.insertRun(j, n)` (given rows j to j + n - 1 come in
 * at j). Returns false, having called nothing, when two given rows share a
 * key, or when more than mergeRunsMax runs would go out and come in (the
 * caller then takes the rows anew). Key is a text type (QString or
 * QStringView). */
template <typename Key, typename List, typename KeyOf>
bool mergeRows(List &list, int given, const KeyOf &keyOf)
{
	QHash<Key, int> target;
	target.reserve(given);
	for (int j = 0; j < given; ++j)
		target.insert(keyOf(j), j);
	if (target.size() != given)
		return false;

	/* Out: the rows that go, and those whose order changed (all but a
	 * longest run of rows whose places rise). */
	std::vector<int> kept;
	std::vector<int> staying;
	for (int i = 0; i < list.count(); ++i)
		if (const int place = target.value(list.keyAt(i), -1); place >= 0) {
			kept.push_back(i);
			staying.push_back(place);
		}
	std::vector<bool> out(size_t(list.count()), true);
	std::vector<bool> stays(size_t(given), false);
	for (const int k : longestRise(staying)) {
		out[size_t(kept[size_t(k)])] = false;
		stays[size_t(staying[size_t(k)])] = true;
	}
	int runs = 0;
	for (size_t i = 0; i < out.size(); ++i)
		runs += out[i] && (i == 0 || !out[i - 1]);
	for (size_t j = 0; j < stays.size(); ++j)
		runs += !stays[j] && (j == 0 || stays[j - 1]);
	if (runs > mergeRunsMax)
		return false;
	for (int i = list.count() - 1; i >= 0;) {
		int first = i;
		while (first >= 0 && out[size_t(first)])
			--first;
		if (first < i)
			list.removeRun(first + 1, i - first);
		i = first - 1;
	}

	/* In: what is left stands in the given order; the rest comes in
	 * where it belongs, a run at a time. */
	for (int j = 0; j < given;) {
		if (j < list.count() && list.keyAt(j) == keyOf(j)) {
			list.stays(j);
			++j;
			continue;
		}
		const Key next = j < list.count() ? Key(list.keyAt(j)) : Key();
		int end = j;
		while (end < given && (j >= list.count() || keyOf(end) != next))
			++end;
		list.insertRun(j, end - j);
		j = end;
	}
	return true;
}
