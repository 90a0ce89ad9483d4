// Raw Alpaca requests for the tests.
#include "alpaca_client.h"

namespace velno_alpaca::test {

AlpacaClient::AlpacaClient(int port) : http_("127.0.0.1", port) {
    http_.set_read_timeout(30, 0);
    http_.set_connection_timeout(5, 0);
}

Answer AlpacaClient::Read(const httplib::Result& result) {
    Answer answer;
    if (!result) {
        return answer;
    }
    answer.status = result->status;
    answer.body = result->body;
    answer.json = nlohmann::json::parse(result->body, nullptr, false);
    if (answer.json.is_discarded()) {
        answer.json = nullptr;
    }
    return answer;
}

Answer AlpacaClient::Get(const std::string& member, const std::string& query) {
    return GetPath("/api/v1/telescope/0/" + member + (query.empty() ? "" : "?" + query));
}

Answer AlpacaClient::Put(const std::string& member, const std::string& form) {
    return PutPath("/api/v1/telescope/0/" + member, form);
}

Answer AlpacaClient::GetPath(const std::string& path, const httplib::Headers& headers) {
    return Read(http_.Get(path.c_str(), headers));
}

Answer AlpacaClient::PutPath(const std::string& path, const std::string& form,
                             const httplib::Headers& headers) {
    return Read(http_.Put(path.c_str(), headers, form, "application/x-www-form-urlencoded"));
}

Answer AlpacaClient::PostPath(const std::string& path, const std::string& form,
                              const httplib::Headers& headers) {
    return Read(http_.Post(path.c_str(), headers, form, "application/x-www-form-urlencoded"));
}

std::string AlpacaClient::SetupFormToken() {
    const std::string page = GetPath("/setup/v1/telescope/0/setup").body;
    const std::string marker = "name=\"token\" value=\"";
    const size_t start = page.find(marker);
    if (start == std::string::npos) {
        return "";
    }
    const size_t begin = start + marker.size();
    return page.substr(begin, page.find('"', begin) - begin);
}

}  // namespace velno_alpaca::test
