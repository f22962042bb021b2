// Packet, byte and error counts and the bit rate of one direction of a
// media stream. Counted by the sending thread or the main loop, read by
// the main loop; the bit rate is sampled every 3 s on the main loop.
#pragma once

#include "compat.h"

struct metric;

struct metric *metric_alloc(void);
/* Starts the bit-rate sampling (main loop). */
int  metric_init(struct metric *metric);
void metric_add_packet(struct metric *metric, size_t bytes);
void metric_inc_err(struct metric *metric);

uint32_t metric_n_packets(const struct metric *metric);
uint32_t metric_n_bytes(const struct metric *metric);
uint32_t metric_n_err(const struct metric *metric);
/* Bits per second over the last 3 s sample; 0 before the second sample. */
uint32_t metric_bitrate(const struct metric *metric);
/* Bits per second since the first packet; 0 before it. */
double   metric_avg_bitrate(const struct metric *metric);
