// The rows of a list model beside what the screen was shown of each: a row
// is kept whole, and its shown texts (a Shown, made empty when first asked
// for) only for the rows the screen asked about, a screenful of a list of
// thousands. The two stay in step through every change made here; the
// model sends the notifications around them. Interface thread only.
#pragma once

#include <QList>

#include <iterator>
#include <memory>
#include <vector>

template <typename Row, typename Shown>
class ShownRows
{
public:
	const QList<Row> &rows() const { return rows_; }
	int size() const { return int(rows_.size()); }
	const Row &at(int row) const { return rows_.at(row); }

	/* The shown texts of the row, made empty when first asked for. */
	Shown &shownAt(int row) const
	{
		std::unique_ptr<Shown> &shown = shown_[size_t(row)];
		if (!shown)
			shown = std::make_unique<Shown>();
		return *shown;
	}
	/* Calls forget on the shown texts of each row that has any. */
	template <typename Forget>
	void forgetShown(const Forget &forget)
	{
		for (const std::unique_ptr<Shown> &shown : shown_)
			if (shown)
				forget(*shown);
	}

	void insert(int at, const QList<Row> &rows)
	{
		rows_.insert(at, rows.size(), Row());
		std::copy(rows.cbegin(), rows.cend(), rows_.begin() + at);
		std::vector<std::unique_ptr<Shown>> unasked(size_t(rows.size()));
		shown_.insert(shown_.begin() + at, std::make_move_iterator(unasked.begin()),
			      std::make_move_iterator(unasked.end()));
	}
	void remove(int first, int n)
	{
		rows_.remove(first, n);
		shown_.erase(shown_.begin() + first, shown_.begin() + first + n);
	}
	/* The row takes new content: what was shown of it is made again. */
	void replace(int row, const Row &with)
	{
		rows_[row] = with;
		shown_[size_t(row)].reset();
	}
	/* The row takes a copy of the same content: what was shown stays. */
	void share(int row, const Row &same) { rows_[row] = same; }
	void reset(const QList<Row> &rows)
	{
		rows_ = rows;
		shown_.clear();
		shown_.resize(size_t(rows_.size()));
	}

private:
	QList<Row> rows_;
	/* By row, in step with rows_. */
	mutable std::vector<std::unique_ptr<Shown>> shown_;
};
