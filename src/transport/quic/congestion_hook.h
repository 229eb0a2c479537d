#pragma once

/* Puts a controller of ours in charge of an ngtcp2 connection's window, which the library has no public way to do.
 * It wraps the callbacks of the connection's own controller, and counts the packets sent and lost on the way. */

#include <ngtcp2/ngtcp2.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Our side. Every call comes on the connection's thread, from inside an ngtcp2 call on that connection. */
typedef struct tavrel_cc_calls {
  void* self;
  void (*sent)(void* self, ngtcp2_tstamp now, uint64_t bytes, int64_t packet_number);
  void (*acked)(void* self, ngtcp2_tstamp now, ngtcp2_tstamp sent, uint64_t bytes, int app_limited,
                const ngtcp2_conn_info* rtt);
  void (*ack_batch)(void* self, ngtcp2_tstamp now, uint64_t bytes_in_flight, int app_limited, int has_largest,
                    int64_t largest_acked);
  void (*congestion)(void* self, ngtcp2_tstamp now, ngtcp2_tstamp sent, int persistent, uint64_t lost_bytes);
  void (*mtu)(void* self, uint16_t mtu);
  uint64_t (*window)(void* self, uint64_t inner_window);
} tavrel_cc_calls;

typedef struct tavrel_cc_counts {
  uint64_t packets_sent;
  uint64_t packets_lost;
  uint64_t bytes_lost;
  uint64_t acks_received; /* ACK frames that acknowledged something new */
} tavrel_cc_counts;

typedef struct tavrel_cc_hook tavrel_cc_hook;

/* Installs the hook on a connection just made. `calls` may be NULL: the library's controller then decides alone and
 * is only counted. With `library_runs` 0 the library's controller sees no event at all. An `initial_window` above
 * 0 replaces the library controller's first window. Returns NULL when out of memory. */
tavrel_cc_hook* tavrel_cc_hook_install(ngtcp2_conn* conn, const tavrel_cc_calls* calls, int library_runs,
                                       uint64_t initial_window);

/* Call before ngtcp2_conn_del: the connection's controller refers to the hook. */
void tavrel_cc_hook_free(tavrel_cc_hook* hook);

void tavrel_cc_hook_counts(const tavrel_cc_hook* hook, tavrel_cc_counts* counts);

/* The window of the library's controller underneath, whatever ours made of it. */
uint64_t tavrel_cc_hook_inner_window(const tavrel_cc_hook* hook);

#ifdef __cplusplus
}
#endif
