#include "transport/quic/congestion_hook.h"

#include <stddef.h>
#include <stdlib.h>

#include "ngtcp2_conn.h"

/* The hook was written against ngtcp2 1.11.0's private structures, which the library may change in any release.
 * When the pin in toolchain/recipes/ngtcp2.sh moves, the build stops here: re-check the hook against the new
 * ngtcp2_conn.h, ngtcp2_cc.h and ngtcp2_bbr.h (which callbacks the controller has, whether BBR still reads
 * cstat->cwnd back and takes its first window from bbr.initial_cwnd), then the layout below. */
#define TAVREL_PINNED_NGTCP2 "1.11.0"
_Static_assert(NGTCP2_VERSION_NUM == 0x010b00,
               "the congestion hook was written for ngtcp2 " TAVREL_PINNED_NGTCP2
               " and the build has ngtcp2 " NGTCP2_VERSION
               ": the pin in toolchain/recipes/ngtcp2.sh moved, so re-check the hook against the new private headers");

/* Where the hook reaches, as 1.11.0's headers have it on 64-bit Windows and Linux alike. */
#define TAVREL_AT(type, field, offset)                                                                    \
  _Static_assert(offsetof(type, field) == (offset),                                                       \
                 #type "." #field " moved since ngtcp2 " TAVREL_PINNED_NGTCP2                             \
                       ", the version the congestion hook was written for (the build has " NGTCP2_VERSION \
                       "): re-check congestion_hook.c")
#define TAVREL_SIZE(type, size)                                                                           \
  _Static_assert(sizeof(type) == (size),                                                                  \
                 #type " changed size since ngtcp2 " TAVREL_PINNED_NGTCP2                                 \
                       ", the version the congestion hook was written for (the build has " NGTCP2_VERSION \
                       "): re-check congestion_hook.c")
TAVREL_AT(ngtcp2_conn, cstat, 8144);
TAVREL_AT(ngtcp2_conn, cc_algo, 8640);
TAVREL_AT(ngtcp2_conn, cc, 8648);
TAVREL_AT(ngtcp2_conn, bbr, 8648);
TAVREL_AT(ngtcp2_cc_bbr, cc, 0);
TAVREL_AT(ngtcp2_cc_bbr, initial_cwnd, 88);
/* Eleven members: the logger and the ten callbacks that the hook wraps, every one. */
TAVREL_SIZE(ngtcp2_cc, 11 * sizeof(void*));
TAVREL_AT(ngtcp2_cc, log, 0);
TAVREL_SIZE(ngtcp2_log, 88);
TAVREL_AT(ngtcp2_conn_stat, latest_rtt, 0);
TAVREL_AT(ngtcp2_conn_stat, min_rtt, 8);
TAVREL_AT(ngtcp2_conn_stat, smoothed_rtt, 16);
TAVREL_AT(ngtcp2_conn_stat, rttvar, 24);
TAVREL_AT(ngtcp2_conn_stat, cwnd, 112);
TAVREL_AT(ngtcp2_conn_stat, ssthresh, 120);
TAVREL_AT(ngtcp2_conn_stat, bytes_in_flight, 136);
TAVREL_AT(ngtcp2_conn_stat, max_tx_udp_payload_size, 144);
TAVREL_SIZE(ngtcp2_conn_stat, 176);
TAVREL_AT(ngtcp2_cc_pkt, pkt_num, 0);
TAVREL_AT(ngtcp2_cc_pkt, pktlen, 8);
TAVREL_AT(ngtcp2_cc_pkt, pktns_id, 16);
TAVREL_AT(ngtcp2_cc_pkt, sent_ts, 24);
TAVREL_AT(ngtcp2_cc_pkt, is_app_limited, 48);
TAVREL_SIZE(ngtcp2_cc_pkt, 56);

/* The connection calls its controller through conn->cc, a union whose callbacks take a pointer to it; each
 * controller finds its own state around that pointer. We leave the library's controller in place, save its
 * callbacks and put ours in theirs. The hook is found again through cc->log, which points at a copy of the
 * connection's logger that lives at the start of the hook. */
struct tavrel_cc_hook {
  ngtcp2_log log; /* first: cc->log points here */
  ngtcp2_log* library_log;
  ngtcp2_conn* conn;
  ngtcp2_cc library; /* the library controller's own callbacks */
  tavrel_cc_calls calls;
  int has_calls;
  int library_runs;
  /* BBR reads cstat->cwnd back as its own, so it gets its own value before every call. */
  uint64_t inner_cwnd;
  size_t mtu;
  int has_largest;
  int64_t largest_acked;
  tavrel_cc_counts counts;
};

static tavrel_cc_hook* hook_of(ngtcp2_cc* cc) {
  return (tavrel_cc_hook*)((char*)cc->log - offsetof(tavrel_cc_hook, log));
}

static void conn_info(const ngtcp2_conn_stat* cstat, ngtcp2_conn_info* info) {
  info->latest_rtt = cstat->latest_rtt;
  info->min_rtt = cstat->min_rtt == UINT64_MAX ? 0 : cstat->min_rtt;
  info->smoothed_rtt = cstat->smoothed_rtt;
  info->rttvar = cstat->rttvar;
  info->cwnd = cstat->cwnd;
  info->ssthresh = cstat->ssthresh;
  info->bytes_in_flight = cstat->bytes_in_flight;
}

/* Around every forwarded event: the library's controller sees its own window and logger, ours decides after. */
static void enter(tavrel_cc_hook* hook, ngtcp2_conn_stat* cstat) {
  cstat->cwnd = hook->inner_cwnd;
  hook->conn->cc.log = hook->library_log;
}

static void leave(tavrel_cc_hook* hook, ngtcp2_conn_stat* cstat) {
  hook->conn->cc.log = &hook->log;
  hook->inner_cwnd = cstat->cwnd;
  if (hook->has_calls) {
    if (cstat->max_tx_udp_payload_size != hook->mtu) {
      hook->mtu = cstat->max_tx_udp_payload_size;
      hook->calls.mtu(hook->calls.self, (uint16_t)hook->mtu);
    }
    cstat->cwnd = hook->calls.window(hook->calls.self, hook->inner_cwnd);
  }
}

#define FORWARD(hook, cstat, name, ...)                            \
  do {                                                             \
    if ((hook)->library_runs && (hook)->library.name) {            \
      enter(hook, cstat);                                          \
      (hook)->library.name(&(hook)->conn->cc, cstat, __VA_ARGS__); \
      leave(hook, cstat);                                          \
    }                                                              \
  } while (0)

static void on_pkt_sent(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, const ngtcp2_cc_pkt* pkt) {
  tavrel_cc_hook* hook = hook_of(cc);
  ++hook->counts.packets_sent;
  FORWARD(hook, cstat, on_pkt_sent, pkt);
  if (hook->has_calls) {
    hook->calls.sent(hook->calls.self, pkt->sent_ts, pkt->pktlen, pkt->pkt_num);
    leave(hook, cstat);
  }
}

static void on_pkt_acked(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, const ngtcp2_cc_pkt* pkt, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, on_pkt_acked, pkt, ts);
  if (pkt->pktns_id != NGTCP2_PKTNS_ID_APPLICATION) return;
  if (!hook->has_largest || pkt->pkt_num > hook->largest_acked) hook->largest_acked = pkt->pkt_num;
  hook->has_largest = 1;
  if (hook->has_calls) {
    ngtcp2_conn_info info;
    conn_info(cstat, &info);
    hook->calls.acked(hook->calls.self, ts, pkt->sent_ts, pkt->pktlen, pkt->is_app_limited, &info);
    leave(hook, cstat);
  }
}

static void on_pkt_lost(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, const ngtcp2_cc_pkt* pkt, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  ++hook->counts.packets_lost;
  hook->counts.bytes_lost += pkt->pktlen;
  FORWARD(hook, cstat, on_pkt_lost, pkt, ts);
}

static void congestion_event(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, ngtcp2_tstamp sent_ts, uint64_t bytes_lost,
                             ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, congestion_event, sent_ts, bytes_lost, ts);
  if (hook->has_calls) {
    hook->calls.congestion(hook->calls.self, ts, sent_ts, 0, bytes_lost);
    leave(hook, cstat);
  }
}

static void on_spurious_congestion(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, on_spurious_congestion, ts);
}

static void on_persistent_congestion(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, on_persistent_congestion, ts);
  if (hook->has_calls) {
    hook->calls.congestion(hook->calls.self, ts, ts, 1, 0);
    leave(hook, cstat);
  }
}

static void on_ack_recv(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, const ngtcp2_cc_ack* ack, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  ++hook->counts.acks_received;
  FORWARD(hook, cstat, on_ack_recv, ack, ts);
  if (hook->has_calls) {
    /* The library counts app-limited per packet; a batch is app-limited when the window had room to spare. */
    const int app_limited = cstat->bytes_in_flight < cstat->cwnd / 2;
    hook->calls.ack_batch(hook->calls.self, ts, cstat->bytes_in_flight, app_limited, hook->has_largest,
                          hook->largest_acked);
    leave(hook, cstat);
  }
  hook->has_largest = 0;
}

static void new_rtt_sample(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, new_rtt_sample, ts);
}

static void reset(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, reset, ts);
}

static void event(ngtcp2_cc* cc, ngtcp2_conn_stat* cstat, ngtcp2_cc_event_type type, ngtcp2_tstamp ts) {
  tavrel_cc_hook* hook = hook_of(cc);
  FORWARD(hook, cstat, event, type, ts);
}

tavrel_cc_hook* tavrel_cc_hook_install(ngtcp2_conn* conn, const tavrel_cc_calls* calls, int library_runs,
                                       uint64_t initial_window) {
  tavrel_cc_hook* hook = calloc(1, sizeof(*hook));
  if (!hook) return NULL;
  hook->library_log = conn->cc.log;
  hook->log = *conn->cc.log;
  hook->conn = conn;
  hook->library = conn->cc;
  hook->library_runs = library_runs;
  if (calls) {
    hook->calls = *calls;
    hook->has_calls = 1;
  }
  if (initial_window > 0) {
    if (conn->cc_algo == NGTCP2_CC_ALGO_BBR) conn->bbr.initial_cwnd = initial_window;
    conn->cstat.cwnd = initial_window;
  }
  hook->inner_cwnd = conn->cstat.cwnd;
  hook->mtu = conn->cstat.max_tx_udp_payload_size;

  conn->cc.log = &hook->log;
  conn->cc.on_pkt_sent = on_pkt_sent;
  conn->cc.on_pkt_acked = on_pkt_acked;
  conn->cc.on_pkt_lost = on_pkt_lost;
  conn->cc.congestion_event = congestion_event;
  conn->cc.on_spurious_congestion = on_spurious_congestion;
  conn->cc.on_persistent_congestion = on_persistent_congestion;
  conn->cc.on_ack_recv = on_ack_recv;
  conn->cc.new_rtt_sample = new_rtt_sample;
  conn->cc.reset = reset;
  conn->cc.event = event;
  if (hook->has_calls) conn->cstat.cwnd = hook->calls.window(hook->calls.self, hook->inner_cwnd);
  return hook;
}

void tavrel_cc_hook_free(tavrel_cc_hook* hook) {
  if (!hook) return;
  hook->conn->cc = hook->library;
  hook->conn->cc.log = hook->library_log;
  free(hook);
}

void tavrel_cc_hook_counts(const tavrel_cc_hook* hook, tavrel_cc_counts* counts) { *counts = hook->counts; }

uint64_t tavrel_cc_hook_inner_window(const tavrel_cc_hook* hook) { return hook->inner_cwnd; }
