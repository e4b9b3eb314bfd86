// Who a request came from: the connection's address, or, when that is a proxy the operator named
// (nginx in front), the address the proxy put in X-Forwarded-For. Only a trusted proxy's header is
// believed: anyone else could write any address there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace service::ops {

// The connection's peer when it is not in trusted; else, reading X-Forwarded-For from its right
// end (the proxy nearest to us appends last), the first address that is not a trusted proxy
// itself; the peer when the header is missing or holds nothing but proxies or malformed entries.
std::string clientAddress(const std::string& peer, std::string_view forwardedFor,
                          const std::vector<std::string>& trusted);

}  // namespace service::ops
