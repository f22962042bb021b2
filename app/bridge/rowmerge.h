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

/* Which rows of a list go out and which given rows come in for the list
 * to become the given rows: out, by row of the list, those that go and
 * those whose order changed (all but a longest run of rows whose places
 * rise); stays, by given row, those that it holds in order already; runs,
 * how many runs go out and come in. */
struct RowMergePlan {
	std::vector<bool> out;
	std::vector<bool> stays;
	int runs = 0;
};

/* The plan of a merge (see mergeRows for list and keyOf): false, with
 * none made, when two given rows share a key. */
template <typename Key, typename List, typename KeyOf>
bool planRowMerge(RowMergePlan &plan, const List &list, int given, const KeyOf &keyOf)
{
	QHash<Key, int> target;
	target.reserve(given);
	for (int j = 0; j < given; ++j)
		target.insert(keyOf(j), j);
	if (target.size() != given)
		return false;

	std::vector<int> kept;
	std::vector<int> staying;
	for (int i = 0; i < list.count(); ++i)
		if (const int place = target.value(list.keyAt(i), -1); place >= 0) {
			kept.push_back(i);
			staying.push_back(place);
		}
	plan.out.assign(size_t(list.count()), true);
	plan.stays.assign(size_t(given), false);
	for (const int k : longestRise(staying)) {
		plan.out[size_t(kept[size_t(k)])] = false;
		plan.stays[size_t(staying[size_t(k)])] = true;
	}
	plan.runs = 0;
	for (size_t i = 0; i < plan.out.size(); ++i)
		plan.runs += plan.out[i] && (i == 0 || !plan.out[i - 1]);
	for (size_t j = 0; j < plan.stays.size(); ++j)
		plan.runs += !plan.stays[j] && (j == 0 || plan.stays[j - 1]);
	return true;
}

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
	RowMergePlan plan;
	if (!planRowMerge<Key>(plan, list, given, keyOf) || plan.runs > mergeRunsMax)
		return false;
	const std::vector<bool> &out = plan.out;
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

/* mergeRows for a list whose followers take a run for little, however
 * many runs there are, walked from the list's front: at each place j
 * (given rows 0 to j - 1 stand before it) `list.removeRun(j, n)` for each
 * run that goes out from there, then, a run at a time,
 * `list.insertRun(j, n)`, or `list.stays(j)`. A list that keeps what it
 * made before the place apart from the rows ahead of it (ShownRows'
 * splice) makes each step for the rows it moves only. Returns false,
 * having called nothing, when two given rows share a key. */
template <typename Key, typename List, typename KeyOf>
bool spliceRows(List &list, int given, const KeyOf &keyOf)
{
	RowMergePlan plan;
	if (!planRowMerge<Key>(plan, list, given, keyOf))
		return false;
	const int held = list.count();
	int i = 0;
	int j = 0;
	while (i < held || j < given) {
		if (i < held && plan.out[size_t(i)]) {
			int end = i;
			while (end < held && plan.out[size_t(end)])
				++end;
			list.removeRun(j, end - i);
			i = end;
		} else if (j < given && !plan.stays[size_t(j)]) {
			int end = j;
			while (end < given && !plan.stays[size_t(end)])
				++end;
			list.insertRun(j, end - j);
			j = end;
		} else {
			list.stays(j);
			++i;
			++j;
		}
	}
	return true;
}
