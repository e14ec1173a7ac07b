#include "miner/miner.h"

namespace lexora::miner {

std::shared_ptr<Miner> Miner::New() { return std::shared_ptr<Miner>(new Miner()); }

Miner& Miner::WithLogger(std::shared_ptr<log::Logger> logger) {
  log_ = std::move(logger);
  return *this;
}

}  // namespace lexora::miner
