/* The core's programming interface: four plain functions and one event
 * callback, exchanging JSON text. */
#ifndef SVILO_H
#define SVILO_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define SVILO_API __attribute__((visibility("default")))
#else
#define SVILO_API
#endif

/* Called for every event and reply: on the core thread, and on whatever
 * thread logs for "log" events. The text is valid only during the call. */
typedef void (svilo_event_h)(const char *json, void *arg);

/* Starts the core thread with the JSON start options and waits until the
 * core is ready (0) or failed (an errno value). */
SVILO_API int svilo_start(const char *options_json, svilo_event_h *handler,
			  void *arg);

/* Queues one JSON command; its reply arrives later as a "result" event. */
SVILO_API int svilo_command(const char *json);

/* Stops the core and joins its thread. */
SVILO_API void svilo_stop(void);

SVILO_API const char *svilo_version(void);

#ifdef __cplusplus
}
#endif

#endif
