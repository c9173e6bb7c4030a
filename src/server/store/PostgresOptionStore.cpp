#include "server/store/PostgresOptionStore.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/process/LogText.h"

namespace qor::server {
namespace {

// Bounds that keep a dead or unreachable database inside a request's
// deadline: 3 s to connect, 5 s per statement, and TCP keep-alives (with a
// limit on unacknowledged sends) that give up on a silent peer in about 9 s.
constexpr const char* kBounds[][2] = {
    {"connect_timeout", "3"},     {"options", "-c statement_timeout=5000 -c client_min_messages=warning"},
    {"keepalives", "1"},          {"keepalives_idle", "5"},
    {"keepalives_interval", "2"}, {"keepalives_count", "2"},
    {"tcp_user_timeout", "9000"}, {"application_name", "qor-settings"},
};

// Creating the table is serialised among instances that start together: two
// CREATE TABLE IF NOT EXISTS at once can otherwise collide.
constexpr char kSchema[] =
    "BEGIN;"
    "SELECT pg_advisory_xact_lock(7160518);"
    "CREATE TABLE IF NOT EXISTS CROptionCode ("
    "  Id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, CodeType TEXT NOT NULL, DataValue TEXT);"
    "CREATE INDEX IF NOT EXISTS CROptionCode_CodeType ON CROptionCode (CodeType);"
    "COMMIT";

// Every write through the store notifies this channel in its transaction:
// instances that cache the table LISTEN on it.
constexpr char kListen[] = "LISTEN qor_settings";
constexpr char kNotify[] = "NOTIFY qor_settings";
// How long a listener that lost its connection waits before connecting again.
constexpr int kReconnectMs = 1000;

// Id keeps the order rows were stored in: the first row is the first stored.
constexpr char kLookup[] = "SELECT DataValue FROM CROptionCode WHERE CodeType = $1 ORDER BY Id";

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;
using ConnectionHandle = std::unique_ptr<PGconn, decltype(&PQfinish)>;

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// The address's keywords; raises std::invalid_argument when it has none.
Options ParseAddress(const std::string& address) {
  char* error = nullptr;
  Options options(PQconninfoParse(address.c_str(), &error), PQconninfoFree);
  if (!options) {
    std::string message = error ? error : "no reason given";
    PQfreemem(error);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw std::invalid_argument("the database address is not valid: " + message);
  }
  return options;
}

// Whether a host or hostaddr entry reaches this machine only: a Unix socket
// (a folder, or an abstract name after '@'), libpq's default socket (empty),
// or a loopback address written as numbers. A name is never taken as local,
// "localhost" included: what it resolves to is not ours to decide, and a
// name such as "127.attacker.example" only looks like loopback.
bool Local(std::string_view host) {
  if (host.empty() || host.front() == '/' || host.front() == '@') return true;
  const std::string text(host);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return bytes[0] == 127;
  return inet_pton(AF_INET6, text.c_str(), bytes) == 1 && IN6_IS_ADDR_LOOPBACK(reinterpret_cast<in6_addr*>(bytes));
}

// Whether every entry of a comma-separated list (hosts tried in turn) is Local.
bool AllLocal(std::string_view hosts) {
  for (;;) {
    const auto comma = hosts.find(',');
    if (!Local(hosts.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    hosts.remove_prefix(comma + 1);
  }
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

using Keywords = std::map<std::string, std::string, std::less<>>;

// The "keyword=value" lines of `service` in a service file, or nothing when
// the file does not define it.
std::optional<Keywords> ServiceEntry(const std::string& file, const std::string& service) {
  std::ifstream in(file);
  std::string line;
  bool inside = false;
  std::optional<Keywords> entry;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inside = line == "[" + service + "]";
      if (inside) entry.emplace();
      continue;
    }
    const auto equals = line.find('=');
    if (inside && equals != std::string::npos)
      (*entry)[Trimmed(line.substr(0, equals))] = Trimmed(line.substr(equals + 1));
  }
  return entry;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The keywords of a service as libpq finds it: the user's service file
// first, then the system's. Nothing when neither defines it.
std::optional<Keywords> Service(const std::string& service) {
  const std::string userFile =
      !Environment("PGSERVICEFILE").empty() ? Environment("PGSERVICEFILE") : Environment("HOME") + "/.pg_service.conf";
  if (auto entry = ServiceEntry(userFile, service)) return entry;
  const std::string systemFolder = Environment("PGSYSCONFDIR");
  if (!systemFolder.empty()) return ServiceEntry(systemFolder + "/pg_service.conf", service);
  return std::nullopt;
}

std::string Message(const char* text) {
  std::string message = text ? text : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "no reason given" : message;
}

}  // namespace

struct PostgresOptionStore::Connection {
  ConnectionHandle handle{nullptr, PQfinish};

  bool Open() const { return handle && PQstatus(handle.get()) == CONNECTION_OK; }

  void Connect(const std::string& address, const std::string& password, const std::string& sslMode) {
    std::vector<const char*> keywords{"dbname"}, values{address.c_str()};
    for (const auto& [keyword, value] : kBounds) {
      keywords.push_back(keyword);
      values.push_back(value);
    }
    if (!sslMode.empty()) {
      keywords.push_back("sslmode");
      values.push_back(sslMode.c_str());
    }
    if (!password.empty()) {
      keywords.push_back("password");
      values.push_back(password.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    handle.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (!handle) throw DatabaseUnavailable("cannot connect to the database: out of memory");
    if (PQstatus(handle.get()) != CONNECTION_OK) {
      throw DatabaseUnavailable("cannot connect to the database: " + Message(PQerrorMessage(handle.get())));
    }
    Check(Result(PQexec(handle.get(), kSchema), PQclear), PGRES_COMMAND_OK, "cannot create the option table");
    Check(Result(PQprepare(handle.get(), "lookup", kLookup, 1, nullptr), PQclear), PGRES_COMMAND_OK,
          "cannot prepare the lookup");
  }

  // A lost connection is the database's absence; anything else, a failure
  // of the statement.
  Result Check(Result result, ExecStatusType expected, const std::string& what) {
    if (result && PQresultStatus(result.get()) == expected) return result;
    const std::string message = what + ": " + Message(PQerrorMessage(handle.get()));
    if (PQstatus(handle.get()) != CONNECTION_OK) {
      handle.reset();
      throw DatabaseUnavailable(message);
    }
    throw std::runtime_error(message);
  }

  Result Run(const char* sql, std::vector<const char*> params, ExecStatusType expected, const std::string& what) {
    return Check(Result(PQexecParams(handle.get(), sql, static_cast<int>(params.size()), nullptr, params.data(),
                                     nullptr, nullptr, 0),
                        PQclear),
                 expected, what);
  }
};

PostgresOptionStore::PostgresOptionStore(const std::string& address, const std::string& password)
    : address_(address),
      password_(password),
      sslMode_(SslModeFor(address)),
      connections_([] { return std::make_unique<Connection>(); }) {
  const Options options = ParseAddress(address);
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (std::string_view(o->keyword) == "password" && o->val && *o->val) {
      throw std::invalid_argument(
          "the database address carries a password (other users can read it there); "
          "give it as db_password in the --config file or in PGPASSWORD");
    }
  }
}

std::string PostgresOptionStore::SslModeFor(const std::string& address) {
  const Options options = ParseAddress(address);
  // The operator's own choice, made in the environment, stands as well.
  if (!Environment("PGSSLMODE").empty()) return {};
  Keywords given;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o) {
    if (o->val && *o->val) given[o->keyword] = o->val;
  }
  // What the address leaves open, libpq takes from the service it names
  // (or PGSERVICE), then from the environment: the decision is made on
  // where the connection will really go. A service that cannot be found
  // here is taken as remote; libpq would refuse to connect without it.
  const std::string serviceName = given.count("service") ? given["service"] : Environment("PGSERVICE");
  if (!serviceName.empty()) {
    const auto service = Service(serviceName);
    if (!service) return "verify-full";
    given.insert(service->begin(), service->end());
  }
  if (given.count("sslmode")) return {};
  for (const auto& [keyword, variable] : {std::pair{"host", "PGHOST"}, std::pair{"hostaddr", "PGHOSTADDR"}}) {
    const auto value = given.count(keyword) ? given[keyword] : Environment(variable);
    if (!AllLocal(value)) return "verify-full";
  }
  return {};
}

PostgresOptionStore::~PostgresOptionStore() = default;

bool PostgresOptionStore::IsAddress(const std::string& db) {
  return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

template <typename Work>
auto PostgresOptionStore::Retrying(Work work) {
  Connection& c = connections_.Mine();
  const bool wasOpen = c.Open();
  if (!wasOpen) c.Connect(address_, password_, sslMode_);
  try {
    return work(c);
  } catch (const DatabaseUnavailable&) {
    // A connection that had served before may have outlived its server
    // process; a fresh one answers if the database is back.
    if (!wasOpen) throw;
  }
  c.Connect(address_, password_, sslMode_);
  return work(c);
}

namespace {

// The rows of the key through the connection's prepared lookup.
template <typename Connection>
std::vector<std::string> Rows(Connection& c, const std::string& key) {
  const char* params[] = {key.c_str()};
  const Result rows = c.Check(Result(PQexecPrepared(c.handle.get(), "lookup", 1, params, nullptr, nullptr, 0), PQclear),
                              PGRES_TUPLES_OK, "cannot read the option table");
  std::vector<std::string> values;
  for (int row = 0; row < PQntuples(rows.get()); ++row) {
    values.emplace_back(PQgetvalue(rows.get(), row, 0), static_cast<size_t>(PQgetlength(rows.get(), row, 0)));
  }
  return values;
}

template <typename Connection>
class PostgresTransaction : public OptionTransaction {
 public:
  explicit PostgresTransaction(Connection& c) : c_(c) {}

  std::vector<std::string> Lookup(const std::string& key) override { return Rows(c_, key); }

  void Replace(const std::string& key, const std::vector<std::string>& rows) override {
    c_.Run("DELETE FROM CROptionCode WHERE CodeType = $1", {key.c_str()}, PGRES_COMMAND_OK, "cannot remove " + key);
    for (const auto& row : rows) {
      c_.Run("INSERT INTO CROptionCode (CodeType, DataValue) VALUES ($1, $2)", {key.c_str(), row.c_str()},
             PGRES_COMMAND_OK, "cannot store " + key);
    }
  }

 private:
  Connection& c_;
};

}  // namespace

std::vector<std::string> PostgresOptionStore::Lookup(const std::string& key) {
  return Retrying([&key](Connection& c) { return Rows(c, key); });
}

void PostgresOptionStore::Transact(const std::function<void(OptionTransaction&)>& work) {
  // Only the BEGIN is tried again: nothing has been written before it.
  Retrying([](Connection& c) { c.Run("BEGIN", {}, PGRES_COMMAND_OK, "cannot start a transaction"); });
  Connection& c = connections_.Mine();
  try {
    // Writers one at a time (two publishes at once would each keep their
    // own rows, or take the same serial); lookups go on reading the
    // committed rows meanwhile.
    c.Run("LOCK TABLE CROptionCode IN EXCLUSIVE MODE", {}, PGRES_COMMAND_OK, "cannot lock the option table");
    PostgresTransaction<Connection> transaction(c);
    work(transaction);
    c.Run(kNotify, {}, PGRES_COMMAND_OK, "cannot notify the instances");
    c.Run("COMMIT", {}, PGRES_COMMAND_OK, "cannot commit");
  } catch (...) {
    if (c.Open()) Result(PQexec(c.handle.get(), "ROLLBACK"), PQclear);
    throw;
  }
}

void PostgresOptionStore::Ping() {
  Retrying([](Connection& c) {
    c.Run("SELECT 1 FROM CROptionCode LIMIT 1", {}, PGRES_TUPLES_OK, "cannot read the option table");
  });
}

// LISTENs on a connection of its own, on a thread of its own that takes the
// notifications in. While that connection is down (the database restarted,
// the network dropped) every lookup reads the table; once it is back, what
// was read before counts as changed, since notifications sent meanwhile
// were lost. Each lookup also looks at the socket itself: a notification on
// its way in, or the close of a database that stopped, is never answered
// from memory while the thread is still to wake.
class PostgresOptionStore::NotificationWatch : public ChangeWatch {
 public:
  NotificationWatch(std::string address, std::string password, std::string sslMode)
      : address_(std::move(address)), password_(std::move(password)), sslMode_(std::move(sslMode)) {
    generation_.Unsettle();
    // The first connection before the server answers, so that it starts
    // with its cache in use when the database is there.
    TryConnect();
    thread_ = std::jthread([this](std::stop_token stop) { Listen(stop); });
  }

  ~NotificationWatch() override {
    thread_.request_stop();
    wake_.Signal();
    thread_.join();
  }

  std::optional<uint64_t> Generation() override { return generation_.Current(socket_.load()); }

 private:
  void Connect() {
    connection_.Connect(address_, password_, sslMode_);
    connection_.Run(kListen, {}, PGRES_COMMAND_OK, "cannot listen for changes");
    socket_ = PQsocket(connection_.handle.get());
    generation_.Settle();
    if (lost_) LogLine("change notifications from the database are back");
    lost_ = false;
  }

  bool TryConnect() {
    try {
      Connect();
      return true;
    } catch (const std::exception& e) {
      Lose(e.what());
      return false;
    }
  }

  void Lose(const std::string& reason) {
    generation_.Unsettle();
    socket_ = -1;
    connection_.handle.reset();
    if (!lost_) LogLine("change notifications from the database are lost, lookups read the table: " + reason);
    lost_ = true;
  }

  void Listen(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      if (!connection_.Open() && !TryConnect()) {
        if (!wake_.WaitFor(-1, kReconnectMs)) return;
        continue;
      }
      if (!wake_.WaitFor(socket_, -1)) return;
      generation_.Unsettle();
      if (PQconsumeInput(connection_.handle.get()) == 0 || PQstatus(connection_.handle.get()) != CONNECTION_OK) {
        Lose(Message(PQerrorMessage(connection_.handle.get())));
        continue;
      }
      while (PGnotify* notification = PQnotifies(connection_.handle.get())) PQfreemem(notification);
      generation_.Settle();
    }
  }

  const std::string address_;
  const std::string password_;
  const std::string sslMode_;
  Connection connection_;
  std::atomic<int> socket_{-1};
  DescriptorGeneration generation_;
  bool lost_ = false;
  Wake wake_;
  // Last: it stops before anything it uses goes away.
  std::jthread thread_;
};

std::unique_ptr<ChangeWatch> PostgresOptionStore::WatchChanges() {
  return std::make_unique<NotificationWatch>(address_, password_, sslMode_);
}

}  // namespace qor::server
