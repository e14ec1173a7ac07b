#ifndef LEXORA_BATCH_ORDERED_POOL_H_
#define LEXORA_BATCH_ORDERED_POOL_H_

// Runs one job per input item on a pool of threads and hands the results
// on in input order, with a bounded number of items in memory.
//
// The calling thread is the writer; `workers` threads each take the next
// item from the source (one at a time, under the pool's lock, so the source
// needs no locking of its own), run the job on it without the lock, and put
// the result into a ring of `window` slots indexed by the item's number. The
// writer waits for the slot of the next number to write, hands it to the sink
// and frees it. No item is taken from the source while `window` items are
// taken but not yet written, so at most `window` items and results are alive
// at once, however slow one job is.
//
// Contracts: `source` is called only by one thread at a time; `job` on any
// worker, concurrently, and must not throw; `sink` and `progress` only on the
// calling thread, in input order. When the sink fails, no further item is
// taken, running jobs end and their results are dropped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lexora::batch {

template <class Item, class Result>
struct PoolCalls {
  // The next item, or nullopt at the end of the input (or on a read error,
  // which the caller keeps track of itself).
  std::function<std::optional<Item>()> source;
  std::function<Result(Item&)> job;
  // Takes one result in input order; false stops the run (a write failure).
  std::function<bool(Result&&)> sink;
  // Called by the writer when it has nothing to write right now and is about
  // to wait (flush buffered output there); may be empty.
  std::function<bool()> idle;
};

// Returns false when the sink or the idle call failed.
template <class Item, class Result>
bool RunOrdered(unsigned workers, std::size_t window, PoolCalls<Item, Result> calls);

}  // namespace lexora::batch

#include "batch/ordered_pool_impl.h"

#endif  // LEXORA_BATCH_ORDERED_POOL_H_
