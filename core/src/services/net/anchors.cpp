// Trust anchors read by a thread of their own, one set per CA file, for
// as long as one client holds them.
#include "services/net/anchors.h"

#include "log.h"
#include "services/net/trust.h"

#include <cstring>
#include <openssl/x509.h>
#include <thread>

namespace {

/* The anchors of one CA file. */
struct anchor_set {
	struct le le;              /* in sets */
	char *ca_file;             /* "" for none */
	struct list holds;         /* net_anchors */
	struct mqueue *done;       /* the reader's "ended" */
	std::thread reader;
	X509_STORE *read;          /* the reader's until joined */
	int read_err;              /* the same */
	bool ended;
	X509_STORE *store;         /* once ended; null when not read */
};

struct list sets = LIST_INIT;

} // namespace

struct net_anchors {
	struct le le;              /* in its set's holds */
	struct anchor_set *set;
	net_anchors_h *ready;
	void *arg;
	bool waiting;              /* not yet told that the reading ended */
};

namespace {

void set_destructor(void *arg)
{
	struct anchor_set *set = (struct anchor_set *)arg;
	/* Released while reading (a client made and gone at once, or the
	 * core stopping): the reading still ends first. */
	if (set->reader.joinable())
		set->reader.join();
	mem_deref(set->done);
	X509_STORE_free(set->read);
	X509_STORE_free(set->store);
	list_unlink(&set->le);
	mem_deref(set->ca_file);
	mem_destruct(set);
}

/* The next hold of set still waiting to be told, or null. */
struct net_anchors *next_waiting(struct anchor_set *set)
{
	for (struct le *le = list_head(&set->holds); le; le = le->next) {
		struct net_anchors *h = (struct net_anchors *)le->data;
		if (h->waiting)
			return h;
	}
	return nullptr;
}

void read_ended(int id, void *data, void *arg)
{
	(void)id;
	(void)data;
	struct anchor_set *set = (struct anchor_set *)arg;
	set->reader.join();
	set->store = set->read;
	set->read = nullptr;
	set->ended = true;
	if (set->read_err)
		_warning("http: the trusted certificates could not be read"
			 " (%m)\n", set->read_err);

	/* A handler may release its hold, the last one included. */
	mem_ref(set);
	struct net_anchors *h;
	while ((h = next_waiting(set))) {
		h->waiting = false;
		h->ready(h->arg);
	}
	mem_deref(set);
}

int set_alloc(struct anchor_set **setp, const char *ca_file)
{
	struct anchor_set *set = mem_new<anchor_set>(set_destructor);
	if (!set)
		return ENOMEM;
	list_init(&set->holds);
	int err = str_dup(&set->ca_file, ca_file ? ca_file : "");
	if (!err)
		err = mqueue_alloc(&set->done, read_ended, set);
	if (!err) {
		try {
			set->reader = std::thread([set] {
				set->read_err = net_trust_store(&set->read,
								set->ca_file);
				(void)mqueue_push(set->done, 0, nullptr);
			});
		}
		catch (...) {
			err = ENOMEM;
		}
	}
	if (err) {
		mem_deref(set);
		return err;
	}
	list_append(&sets, &set->le, set);
	*setp = set;
	return 0;
}

struct anchor_set *set_find(const char *ca_file)
{
	for (struct le *le = list_head(&sets); le; le = le->next) {
		struct anchor_set *set = (struct anchor_set *)le->data;
		if (!strcmp(set->ca_file, ca_file ? ca_file : ""))
			return set;
	}
	return nullptr;
}

void hold_destructor(void *arg)
{
	struct net_anchors *h = (struct net_anchors *)arg;
	list_unlink(&h->le);
	mem_deref(h->set);
}

} // namespace

int net_anchors_hold(struct net_anchors **holdp, const char *ca_file,
		     net_anchors_h *ready, void *arg)
{
	if (!holdp || !ready)
		return EINVAL;
	struct anchor_set *set = set_find(ca_file);
	if (set) {
		mem_ref(set);
	}
	else {
		const int err = set_alloc(&set, ca_file);
		if (err)
			return err;
	}
	struct net_anchors *h = (struct net_anchors *)mem_zalloc(
		sizeof(*h), hold_destructor);
	if (!h) {
		mem_deref(set);
		return ENOMEM;
	}
	h->set = set;
	h->ready = ready;
	h->arg = arg;
	h->waiting = !set->ended;
	list_append(&set->holds, &h->le, h);
	*holdp = h;
	return 0;
}

bool net_anchors_ready(const struct net_anchors *hold)
{
	return hold && hold->set->ended;
}

struct x509_store_st *net_anchors_store(const struct net_anchors *hold)
{
	return hold ? hold->set->store : nullptr;
}
