// The rows of a list model beside what the screen was shown of each: a row
// is kept whole, and its shown texts (a Shown, made empty when first asked
// for) only for the rows the screen asked about, a screenful of a list of
// thousands. The two stay in step through every change made here; the
// model sends the notifications around them. A change of thousands of
// runs is made from the front (a splice), each run costing only its own
// rows. Interface thread only.
#pragma once

#include <QList>

#include <iterator>
#include <memory>
#include <vector>

template <typename Row, typename Shown>
class ShownRows
{
public:
	/* Not while a splice is under way. */
	const QList<Row> &rows() const
	{
		Q_ASSERT(!splicing_);
		return rows_;
	}
	int size() const { return int(rows_.size() + rest_.size()) - restAt_; }
	const Row &at(int row) const
	{
		return row < rows_.size() ? rows_.at(row) : rest_.at(restAt_ + row - rows_.size());
	}

	/* The shown texts of the row, made empty when first asked for. */
	Shown &shownAt(int row) const
	{
		std::unique_ptr<Shown> &shown = row < rows_.size()
			? shown_[size_t(row)]
			: restShown_[size_t(restAt_ + row - rows_.size())];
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
	/* A splice: the rows held become the rows ahead of it, taken,
	 * dropped or put before in order, each step at the place where the
	 * rows made so far end (spliced()). Meanwhile at and size read the
	 * rows made followed by those ahead. */
	void beginSplice(qsizetype made)
	{
		Q_ASSERT(!splicing_);
		splicing_ = true;
		rest_ = std::move(rows_);
		restShown_ = std::move(shown_);
		restAt_ = 0;
		rows_ = QList<Row>();
		rows_.reserve(made);
		shown_.clear();
		shown_.reserve(size_t(made));
	}
	int spliced() const { return int(rows_.size()); }
	/* The next row ahead is made, with what was shown of it. */
	void takeNext()
	{
		rows_.append(std::move(rest_[restAt_]));
		shown_.push_back(std::move(restShown_[size_t(restAt_)]));
		++restAt_;
	}
	/* The next row ahead is made with new content: what was shown of it
	 * is made again. */
	void takeNext(const Row &with)
	{
		rows_.append(with);
		shown_.emplace_back();
		++restAt_;
	}
	/* The next n rows ahead go. */
	void dropNext(int n) { restAt_ += n; }
	/* The rows are made before the rows ahead. */
	template <typename It>
	void put(It first, It last)
	{
		for (; first != last; ++first)
			rows_.append(*first);
		shown_.resize(size_t(rows_.size()));
	}
	void endSplice()
	{
		Q_ASSERT(splicing_ && restAt_ == rest_.size());
		rest_ = QList<Row>();
		restShown_.clear();
		restShown_.shrink_to_fit();
		restAt_ = 0;
		splicing_ = false;
	}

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
	/* While a splice is under way: the rows held before it, of which
	 * those from restAt_ on are ahead of it, in step with restShown_. */
	bool splicing_ = false;
	QList<Row> rest_;
	mutable std::vector<std::unique_ptr<Shown>> restShown_;
	int restAt_ = 0;
};
