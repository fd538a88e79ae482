// The driver's failures in words: what a user can act on rather than the driver's internals.
#pragma once

#include <bson/bson.h>

#include <string>

namespace korvane::platform {

// The driver's description of a failure, in words where its own are its internals: a dropped
// connection ("Failed to read 4 bytes: socket error or timeout"), servers that cannot be reached
// ("No suitable servers found (`serverSelectionTryOnce` set): [...]"). `sent` and `alsoSent` are
// the documents the request carried.
std::string describeMongoFailure(const bson_error_t& err, const bson_t* sent = nullptr,
                                 const bson_t* alsoSent = nullptr);

}  // namespace korvane::platform
