// A companion server for the web platform's tests: it listens on a free loopback port and does
// each request on the test server through libmongoc, as the real companion does. It reads each
// request and writes each found document as the program's own client does, every value as stored
// (libbson's own JSON reader and writer sort a regular expression's options and drop those they
// do not know). A write can be made to fail with a text of the test's choosing.
#pragma once

#include <bson/bson.h>
#include <mongoc/mongoc.h>

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/mongo/bson_json.h"
#include "platform/mongo/extended_json.h"
#include "src/server_transport.h"
#include "support/mongo_test_server.h"

namespace korvane::testing {

class MongoCompanion {
 public:
  // Its requests go to the server at `uri`.
  explicit MongoCompanion(const std::string& uri = testMongoUri())
      : server_("companion", QWebSocketServer::NonSecureMode) {
    QObject::connect(&server_, &QWebSocketServer::newConnection, [this] { accept(); });
    mongoc_init();
    client_ = mongoc_client_new(uri.c_str());
  }
  ~MongoCompanion() {
    dropClients();
    if (client_) mongoc_client_destroy(client_);
  }
  MongoCompanion(const MongoCompanion&) = delete;
  MongoCompanion& operator=(const MongoCompanion&) = delete;

  bool listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
  quint16 port() const { return server_.serverPort(); }
  PageLocation location() const { return {"http:", "127.0.0.1:" + std::to_string(port())}; }
  // Closes every open socket and refuses new ones.
  void goAway() {
    server_.close();
    dropClients();
  }

  // Not empty: updates and deletes answer this error and change nothing.
  std::string writeError;
  // Finds answered in relaxed Extended JSON, as a companion that writes the client's form does:
  // an Int64 that fits 32 bits then reads as an Int32.
  bool relaxedFinds = false;

 private:
  using json = nlohmann::json;

  void dropClients() {
    for (QWebSocket* c : clients_) {
      c->close();
      c->deleteLater();
    }
    clients_.clear();
  }

  void accept() {
    while (QWebSocket* client = server_.nextPendingConnection()) {
      clients_.push_back(client);
      QObject::connect(
          client, &QWebSocket::textMessageReceived, [this, client](const QString& text) {
            client->sendTextMessage(QString::fromStdString(answer(text.toStdString())));
          });
    }
  }

  static bson_t* parsed(const json& params, const char* name) {
    std::string text = params.contains(name) ? params[name].get<std::string>() : "{}";
    bson_t* out = bson_new();
    if (platform::extended_json_read(text, out).empty()) return out;
    bson_destroy(out);
    return nullptr;
  }

  // An update the server would not take as the whole new document.
  static bool operatorsOnly(const bson_t* update, bson_error_t* error) {
    bson_iter_t it;
    bool ok = !bson_empty(update) && bson_iter_init(&it, update);
    while (ok && bson_iter_next(&it)) ok = bson_iter_key(&it)[0] == '$';
    if (!ok) bson_set_error(error, 0, 0, "update only works with $ operators");
    return ok;
  }

  // The find as the server's own command, as the desktop sends it: the driver's find helper
  // refuses a filter with an empty member name before the server sees it. Later batches come
  // from the same server in the same session.
  bool find(mongoc_collection_t* coll, const bson_t* filter, std::string& out,
            bson_error_t* error) {
    const mongoc_read_prefs_t* prefs = mongoc_collection_get_read_prefs(coll);
    mongoc_server_description_t* server = mongoc_client_select_server(client_, false, prefs, error);
    if (!server) return false;
    bson_t opts = BSON_INITIALIZER;
    BSON_APPEND_INT64(&opts, "serverId", mongoc_server_description_id(server));
    mongoc_server_description_destroy(server);
    mongoc_client_session_t* session = mongoc_client_start_session(client_, nullptr, nullptr);
    if (session) mongoc_client_session_append(session, &opts, nullptr);
    bson_t command = BSON_INITIALIZER;
    BSON_APPEND_UTF8(&command, "find", mongoc_collection_get_name(coll));
    BSON_APPEND_DOCUMENT(&command, "filter", filter);
    bson_t reply;
    bool ok = mongoc_collection_read_command_with_opts(coll, &command, prefs, &opts, &reply, error);
    if (ok) {
      mongoc_cursor_t* cursor =
          mongoc_cursor_new_from_command_reply_with_opts(client_, &reply, &opts);
      out = "[";
      const bson_t* doc = nullptr;
      while (mongoc_cursor_next(cursor, &doc)) {
        std::string one;
        if (relaxedFinds) {
          char* relaxed = bson_as_relaxed_extended_json(doc, nullptr);
          one = relaxed;
          bson_free(relaxed);
        } else {
          one = platform::bson_json_exact_from_document(doc);
        }
        out += (out.size() > 1 ? "," : "") + one;
      }
      out += "]";
      ok = !mongoc_cursor_error(cursor, error);
      mongoc_cursor_destroy(cursor);
    } else {
      bson_destroy(&reply);
    }
    bson_destroy(&command);
    if (session) mongoc_client_session_destroy(session);
    bson_destroy(&opts);
    return ok;
  }

  std::string answer(const std::string& text) {
    json request = json::parse(text);
    const std::string action = request["action"];
    const json& params = request["params"];
    json reply{{"id", request["id"]}};
    if (action == "connect") {
      reply["data"] = true;
      return reply.dump();
    }
    if ((action == "updateOne" || action == "deleteOne") && !writeError.empty()) {
      reply["error"] = writeError;
      return reply.dump();
    }
    mongoc_collection_t* coll =
        mongoc_client_get_collection(client_, params["dbName"].get<std::string>().c_str(),
                                     params["collName"].get<std::string>().c_str());
    bson_t* filter = parsed(params, "filter");
    bson_t* update = action == "updateOne" ? parsed(params, "update") : nullptr;
    bson_error_t error{};
    bson_t result = BSON_INITIALIZER;
    bool ok = filter && (action != "updateOne" || update);
    if (ok && action == "find") {
      std::string out;
      ok = find(coll, filter, out, &error);
      if (ok) reply["data"] = out;
    } else if (ok && action == "updateOne") {
      // As the program's own client: the driver's check, which refuses a NUL inside a string and
      // empty member names, is off; an update is still operators only.
      ok = operatorsOnly(update, &error);
      bson_t* opts = BCON_NEW("validate", BCON_BOOL(false));
      ok = ok && mongoc_collection_update_one(coll, filter, update, opts, &result, &error);
      bson_destroy(opts);
      bson_iter_t it;
      if (ok && bson_iter_init_find(&it, &result, "modifiedCount")) {
        reply["data"] = bson_iter_as_int64(&it);
      }
    } else if (ok && action == "deleteOne") {
      ok = mongoc_collection_delete_one(coll, filter, nullptr, &result, &error);
      bson_iter_t it;
      if (ok && bson_iter_init_find(&it, &result, "deletedCount")) {
        reply["data"] = bson_iter_as_int64(&it);
      }
    }
    if (!ok) reply["error"] = *error.message ? error.message : "unreadable request";
    bson_destroy(&result);
    if (update) bson_destroy(update);
    if (filter) bson_destroy(filter);
    mongoc_collection_destroy(coll);
    return reply.dump();
  }

  QWebSocketServer server_;
  std::vector<QWebSocket*> clients_;
  mongoc_client_t* client_ = nullptr;
};

}  // namespace korvane::testing
