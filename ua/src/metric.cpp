// Stream metrics.
#include "metric.h"

#include <mutex>

enum {
	METRIC_FIRST_MS = 100,
	METRIC_PERIOD_MS = 3000,
};

// The lock guards the counters and times, not the timer; it is mutable so that the const readers
// can take it.
struct metric {
	struct tmr tmr;
	mutable std::mutex lock;
	bool started;
	uint64_t ts_start;       /* ms, first counted packet */
	uint32_t n_packets;
	uint32_t n_bytes;
	uint32_t n_err;
	uint32_t bitrate;
	uint64_t ts_last;        /* ms, last sample */
	uint32_t n_bytes_last;
};

namespace {

void metric_destructor(void *arg)
{
	struct metric *metric = (struct metric *)arg;
	// The timer holds a pointer to this object, so it is stopped before the memory goes.
	tmr_cancel(&metric->tmr);
	mem_destruct(metric);
}

void metric_sample(void *arg)
{
	struct metric *metric = (struct metric *)arg;
	const uint64_t now = media_ms();

	// Rearmed before the early return below, so sampling goes on while no packet has been counted
	// yet.
	tmr_start(&metric->tmr, METRIC_PERIOD_MS, metric_sample, metric);

	std::lock_guard<std::mutex> lk(metric->lock);
	// A clock that has not advanced is skipped too, which keeps dt above zero for the division.
	if (!metric->started || metric->ts_last >= now)
		return;
	if (metric->ts_last) {
		const uint64_t dt = now - metric->ts_last;
		// Bytes per millisecond times 8000 gives bits per second: 60000 bytes in 3000 ms make
		// 160000. The 32-bit subtraction stays right when n_bytes wraps once between samples.
		metric->bitrate = (uint32_t)(
			(uint64_t)(metric->n_bytes - metric->n_bytes_last) *
			8000 / dt);
	}
	// The first sample after a packet only sets this baseline; a rate needs a second one.
	metric->ts_last = now;
	metric->n_bytes_last = metric->n_bytes;
}

} // namespace

struct metric *metric_alloc(void)
{
	return mem_new<struct metric>(metric_destructor);
}

int metric_init(struct metric *metric)
{
	if (!metric)
		return EINVAL;
	// Without this call the counters and the average still work, but metric_bitrate stays 0.
	tmr_start(&metric->tmr, METRIC_FIRST_MS, metric_sample, metric);
	return 0;
}

void metric_add_packet(struct metric *metric, size_t bytes)
{
	if (!metric)
		return;

	std::lock_guard<std::mutex> lk(metric->lock);
	// Only a packet starts the clock; metric_inc_err does not.
	if (!metric->started) {
		metric->started = true;
		metric->ts_start = media_ms();
	}
	++metric->n_packets;
	metric->n_bytes += (uint32_t)bytes;
}

void metric_inc_err(struct metric *metric)
{
	if (!metric)
		return;
	std::lock_guard<std::mutex> lk(metric->lock);
	++metric->n_err;
}

uint32_t metric_n_packets(const struct metric *metric)
{
	if (!metric)
		return 0;
	std::lock_guard<std::mutex> lk(metric->lock);
	return metric->n_packets;
}

uint32_t metric_n_bytes(const struct metric *metric)
{
	if (!metric)
		return 0;
	std::lock_guard<std::mutex> lk(metric->lock);
	return metric->n_bytes;
}

uint32_t metric_n_err(const struct metric *metric)
{
	if (!metric)
		return 0;
	std::lock_guard<std::mutex> lk(metric->lock);
	return metric->n_err;
}

uint32_t metric_bitrate(const struct metric *metric)
{
	if (!metric)
		return 0;
	std::lock_guard<std::mutex> lk(metric->lock);
	return metric->bitrate;
}

double metric_avg_bitrate(const struct metric *metric)
{
	if (!metric)
		return 0.0;

	std::lock_guard<std::mutex> lk(metric->lock);
	if (!metric->started)
		return 0.0;
	const uint64_t dt = media_ms() - metric->ts_start;
	// Zero within the first packet's own millisecond, where dt would divide by zero.
	return dt ? (double)metric->n_bytes * 8000.0 / (double)dt : 0.0;
}
