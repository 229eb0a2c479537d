#pragma once

#include "stream/datagrams/datagram_receiver.hpp"
#include "stream/wire/host_message.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// Receives one media connection's datagrams and hands what they carry to the session loop, on the loop's inbound
// channel, until the connection's datagrams end or the loop stops listening. On the session's runtime.
namespace tavrel::datagrams {

Task<void> datagram_task(quic::Connection connection, Sender<wire::MediaHostToClient> messages,
                         DatagramReceiver receiver);

}  // namespace tavrel::datagrams
