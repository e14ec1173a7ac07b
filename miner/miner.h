#ifndef LEXORA_MINER_MINER_H_
#define LEXORA_MINER_MINER_H_

#include <memory>

#include "log/logger.h"

namespace lexora::miner {

// The analysis engine. One is built at start-up and shared by all requests.
class Miner {
 public:
  static std::shared_ptr<Miner> New();

  // Sets the logger; the no-op logger until then.
  Miner& WithLogger(std::shared_ptr<log::Logger> logger);

 private:
  Miner() = default;
  std::shared_ptr<log::Logger> log_ = log::NewNop();
};

}  // namespace lexora::miner

#endif  // LEXORA_MINER_MINER_H_
