// Test support: raw Alpaca requests as any client sends them (GET with a
// query string, PUT with a form body), and their answers read as JSON.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace velno_alpaca::test {

struct Answer {
    int status = 0;       // HTTP status; 0 when no answer came
    std::string body;     // as sent
    nlohmann::json json;  // the body read as JSON (null when it is none)
    int ErrorNumber() const { return json.value("ErrorNumber", -1); }
    std::string ErrorMessage() const { return json.value("ErrorMessage", std::string()); }
    const nlohmann::json& Value() const { return json["Value"]; }
};

class AlpacaClient {
  public:
    explicit AlpacaClient(int port);
    /// GET /api/v1/telescope/0/<member>?<query>
    Answer Get(const std::string& member, const std::string& query = "");
    /// PUT /api/v1/telescope/0/<member> with the form body `form`.
    Answer Put(const std::string& member, const std::string& form = "");
    /// Any path, with any headers besides the client's own (a Host or
    /// Origin given here replaces the client's).
    Answer GetPath(const std::string& path, const httplib::Headers& headers = {});
    Answer PutPath(const std::string& path, const std::string& form,
                   const httplib::Headers& headers = {});
    /// POST a form, as the setup page submits it.
    Answer PostPath(const std::string& path, const std::string& form,
                    const httplib::Headers& headers = {});
    /// The setup form's token, from the page as a browser gets it.
    std::string SetupFormToken();

  private:
    Answer Read(const httplib::Result& result);
    httplib::Client http_;
};

}  // namespace velno_alpaca::test
