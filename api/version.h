#ifndef LEXORA_API_VERSION_H_
#define LEXORA_API_VERSION_H_

#include <string_view>

namespace lexora::api {

// The build's version: release number, "/", build stamp (UTC, yyyymmddHHMM),
// for example "0.1.0/202612151200". Set when the build is configured.
std::string_view Version();

}  // namespace lexora::api

#endif  // LEXORA_API_VERSION_H_
