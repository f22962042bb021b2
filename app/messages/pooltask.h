// Work for Qt's global thread pool whose results a QFuture carries back to
// the thread that asked, so that the interface thread never waits for it.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

/* Starts work(promise) on Qt's global thread pool and returns the future of
 * that promise, which is started here and finished once work returns.
 * work runs on a pool thread: it holds copies of all it uses. */
template <typename T, typename Work>
QFuture<T> onGlobalPool(Work work)
{
	auto promise = std::make_shared<QPromise<T>>();
	QFuture<T> future = promise->future();
	promise->start();
	QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
		work(*promise);
		promise->finish();
	});
	return future;
}
