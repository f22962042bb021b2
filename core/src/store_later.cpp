// Large files written off the core thread: the text is judged, compared
// with what is on disk, written, synced and renamed by a thread of its own
// ("store"), and the outcome is taken back on the core thread, where it is
// kept as any write's is, and told to the one who asked in a turn of its
// own. One write at a time; anything the core thread does with the same
// file first waits for it, so that the newest content always lands last
// and what is read is what was written.
#include "store.h"
#include "store_int.h"

#include "core.h"
#include "log.h"
#include "svassert.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

/* A write's outcome for the one who asked. */
struct outcome {
	store_written_h *h;
	void *arg;
	int err;
};

struct {
	std::mutex lock;
	std::condition_variable cond;
	bool done = false;                    /* guarded by lock */
	/* The write under way: the core thread's, but for the job while
	 * the writer runs. */
	bool busy = false;
	std::string name;
	struct mbuf *text = nullptr;
	struct store_put_job job = {};
	store_written_h *h = nullptr;
	void *arg = nullptr;
	std::thread writer;
	/* Tells the core thread's loop that the writer is done; without it
	 * the outcome is taken at the next wait. */
	struct mqueue *told = nullptr;
	/* Outcomes taken and not yet told, in the order of their writes;
	 * told in a turn of the loop of their own, never inside another
	 * call of the store. */
	std::vector<struct outcome> untold;
	struct tmr tell;
} w;

void tell_outcomes(void *arg)
{
	(void)arg;
	std::vector<struct outcome> now;
	now.swap(w.untold);
	for (const struct outcome &o : now)
		o.h(o.err, o.arg);
}

void write_job(void)
{
	(void)pthread_setname_np(pthread_self(), "store");
	store_put_run(w.job);
	std::lock_guard<std::mutex> g(w.lock);
	w.done = true;
	w.cond.notify_all();
	if (w.told)
		(void)mqueue_push(w.told, 0, nullptr);
}

/* The write is done: its outcome kept, its text let go. */
void take_outcome(void)
{
	w.writer.join();
	w.done = false;
	w.busy = false;
	const int err = store_put_end(w.job);
	if (!err)
		_debug("store: %s written off the core thread (%zu bytes)\n",
		       w.name.c_str(), w.job.len);
	if (w.h) {
		try {
			w.untold.push_back({w.h, w.arg, err});
			tmr_start(&w.tell, 0, tell_outcomes, nullptr);
		}
		catch (...) {
			_warning("store: the outcome of %s's write not told\n",
				 w.name.c_str());
		}
	}
	w.text = (struct mbuf *)mem_deref(w.text);
	w.job = {};
	w.h = nullptr;
	w.arg = nullptr;
	w.name.clear();
}

void told(int id, void *data, void *arg)
{
	(void)id;
	(void)data;
	(void)arg;
	bool done;
	{
		std::lock_guard<std::mutex> g(w.lock);
		done = w.done;
	}
	/* A word from an earlier write, whose outcome a wait took, finds
	 * none done, or the next one done. */
	if (done && w.busy)
		take_outcome();
}

} // namespace

int store_write_later(const char *name, struct mbuf *text,
		      store_written_h *h, void *arg)
{
	SV_ASSERT(core_thread_is_current());
	if (!name || !text)
		return EINVAL;
	store_later_wait(nullptr);
	if (!w.told && mqueue_alloc(&w.told, told, nullptr))
		_debug("store: no word from the writer: its outcome is taken "
		       "later\n");
	w.name = name;
	w.text = (struct mbuf *)mem_ref(text);
	int err = store_put_begin(w.job, w.name.c_str(),
				  (const char *)text->buf, text->end);
	if (!err) {
		try {
			w.writer = std::thread(write_job);
		}
		catch (...) {
			err = ENOMEM;
		}
	}
	if (err) {
		w.text = (struct mbuf *)mem_deref(w.text);
		w.job = {};
		w.name.clear();
		return err;
	}
	w.h = h;
	w.arg = arg;
	w.busy = true;
	return 0;
}

void store_later_wait(const char *name)
{
	SV_ASSERT(core_thread_is_current());
	if (!w.busy || (name && w.name != name))
		return;
	{
		std::unique_lock<std::mutex> lk(w.lock);
		w.cond.wait(lk, [] { return w.done; });
	}
	take_outcome();
}

void store_later_close(void)
{
	SV_ASSERT(core_thread_is_current());
	store_later_wait(nullptr);
	w.told = (struct mqueue *)mem_deref(w.told);
	tmr_cancel(&w.tell);
	w.untold.clear();
}
