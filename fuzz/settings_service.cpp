// The settings service's request handling in process, over a table in
// memory, on any request: the first three lines are the method, the path
// and the client's address, then "Name: value" header lines up to an empty
// line, then the body, handed over in two pieces. It never crashes, answers
// only with the statuses its protocol knows, and every 200 to a lookup
// carries rows that decode.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/SettingsWire.h"
#include "server/config/LiveConfig.h"
#include "server/service/SettingsService.h"

namespace server = qor::server;

namespace {

// Reports generation 1 on every call, so the table never looks changed.
class FixedWatch : public server::ChangeWatch {
 public:
  std::optional<uint64_t> Generation() override { return 1; }
};

// The option table in memory, never away.
class MemoryTable : public server::OptionStore {
 public:
  // Unknown keys give no rows rather than an error.
  std::vector<std::string> Lookup(const std::string& key) override {
    const auto found = rows_.find(key);
    return found == rows_.end() ? std::vector<std::string>{} : found->second;
  }
  // Writes are dropped, so every request sees the same two rows.
  void Transact(const std::function<void(server::OptionTransaction&)>&) override {}
  void Ping() override {}
  std::unique_ptr<server::ChangeWatch> WatchChanges() override { return std::make_unique<FixedWatch>(); }

 private:
  // PsVersionMust holds two values, so one lookup can answer with more than one row.
  const std::map<std::string, std::vector<std::string>> rows_{{"PsVersion", {"2.4.0"}}, {"PsVersionMust", {"1", "0"}}};
};

// Takes the text up to the next newline and removes it with that newline: "GET\n/x" gives "GET"
// and leaves "/x". At the end it gives an empty line.
std::string_view Line(std::string_view& text) {
  const auto end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

server::ServerConfig Config() {
  server::ServerConfig config;
  config.password = "480917";
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view method = Line(text), path = Line(text), client = Line(text);
  std::map<std::string, std::string, std::less<>> fields;
  // Stops at the first empty line, and also at the end of the text, since Line then gives an empty
  // line.
  for (std::string_view line = Line(text); !line.empty(); line = Line(text)) {
    // A line without a colon is all name, with an empty value.
    const auto colon = std::min(line.find(':'), line.size());
    std::string name(line.substr(0, colon));
    // Names are lowercased so the head's lookup ignores case; emplace keeps the first of two
    // fields with one name.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string_view value = line.substr(std::min(colon + 1, line.size()));
    // Leading spaces are dropped, trailing ones kept.
    fields.emplace(std::move(name), value.substr(std::min(value.find_first_not_of(' '), value.size())));
  }
  const std::string_view body = text;

  const server::LiveConfig config(Config());
  MemoryTable table;
  server::Metrics metrics;
  server::SettingsService service(config, table, metrics);
  // The lookup lowercases the name it is asked for and gives an empty view for a missing field.
  const server::HttpHead head{method, path, client, [&fields](const char* name) {
                                std::string lower(name);
                                std::transform(lower.begin(), lower.end(), lower.begin(),
                                               [](unsigned char c) { return std::tolower(c); });
                                const auto found = fields.find(lower);
                                return found == fields.end() ? std::string_view() : std::string_view(found->second);
                              }};
  // Start either answers at once or hands back an exchange that must take the body before Finish.
  auto start = service.Start(head);
  server::HttpAnswer answer;
  if (auto* exchange = std::get_if<std::unique_ptr<server::HttpExchange>>(&start)) {
    (*exchange)->Take(body.substr(0, body.size() / 2));
    (*exchange)->Take(body.substr(body.size() / 2));
    answer = (*exchange)->Finish();
  } else {
    answer = std::move(std::get<server::HttpAnswer>(start));
  }

  static const std::set<int> kStatuses{200, 400, 401, 404, 413, 415, 429, 503};
  if (!kStatuses.count(answer.status)) std::abort();
  // Only answers to POST are checked for rows, inflated first when the answer names the deflate
  // coding.
  if (answer.status == 200 && method == "POST") {
    const bool deflated = std::any_of(answer.headers.begin(), answer.headers.end(), [](const auto& header) {
      return header.first == "Content-Encoding" && header.second == qor::wire::kDeflate;
    });
    const auto plain = deflated ? qor::wire::Inflate(answer.body) : std::optional<std::string>(answer.body);
    if (!plain || !qor::wire::DecodeRows(*plain, nullptr)) std::abort();
  }
  return 0;
}
