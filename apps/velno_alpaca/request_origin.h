// Which requests a web page may make. A page can reach a server on this
// machine through a name of its own that it rebinds to 127.0.0.1, and can
// send requests from any other origin; the server tells both apart by the
// headers a browser always sends and a page cannot choose.
#pragma once

#include <optional>
#include <string>

namespace velno_alpaca {

/// A Host header that names this machine by a literal no DNS answer can
/// stand for: a dotted quad in 127/8, `localhost` or `[::1]`, each with or
/// without `:port`.
bool IsLoopbackHostLiteral(const std::string& host);

/// Whether a request that changes something may come with these headers:
/// without Origin (a client that is not a browser, as curl and Alpaca
/// clients are), or from the server's own origin, `http://` and the Host it
/// was sent to; and Sec-Fetch-Site, where sent, is "same-origin" or "none"
/// (a page the user opened).
bool IsSameOriginRequest(const std::optional<std::string>& origin,
                         const std::optional<std::string>& secFetchSite, const std::string& host);

}  // namespace velno_alpaca
