/*
 * Workers and the calling thread meet in a ring of slots guarded by one mutex. Workers pull items,
 * run the job unlocked and store each result at its number modulo the window, while the caller
 * empties the slots in number order. The gap between taken and written holds workers back, and
 * their equality after the end of input lets the caller leave.
 */
#ifndef LEXORA_BATCH_ORDERED_POOL_IMPL_H_
#define LEXORA_BATCH_ORDERED_POOL_IMPL_H_

// The template body of RunOrdered (included by ordered_pool.h only).

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lexora::batch {

template <class Item, class Result>
bool RunOrdered(unsigned workers, std::size_t window, PoolCalls<Item, Result> calls) {
  workers = std::max(1u, workers);
  window = std::max<std::size_t>(window, 1);

  std::mutex mu;
  std::condition_variable can_take;   // a slot was freed, or the run stops
  std::condition_variable can_write;  // a result arrived, or the input ended
  std::vector<std::optional<Result>> ring(window);
  std::uint64_t taken = 0;    // items taken from the source
  std::uint64_t written = 0;  // results handed to the sink
  bool input_done = false;
  bool stopped = false;  // the sink failed

  auto work = [&] {
    std::unique_lock lock(mu);
    for (;;) {
      // With window 4, taken 6 and written 2, items 2 to 5 own slots 2, 3, 0 and 1, so item 6 must
      // wait until slot 2 is free.
      can_take.wait(lock, [&] { return stopped || input_done || taken - written < window; });
      if (stopped || input_done) break;
      std::optional<Item> item = calls.source();
      if (!item) {
        input_done = true;
        can_write.notify_all();
        can_take.notify_all();
        break;
      }
      const std::uint64_t n = taken++;
      lock.unlock();
      Result result = calls.job(*item);
      lock.lock();
      if (stopped) break;
      ring[n % window].emplace(std::move(result));
      // The writer waits only for this number; it finds later results by checking their slot
      // before it waits.
      if (n == written) can_write.notify_one();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);

  bool ok = true;
  {
    std::unique_lock lock(mu);
    for (;;) {
      std::optional<Result>& slot = ring[written % window];
      if (!slot) {
        if (input_done && written == taken) break;
        if (calls.idle) {
          lock.unlock();
          const bool idle_ok = calls.idle();
          lock.lock();
          if (!idle_ok) {
            ok = false;
            break;
          }
        }
        can_write.wait(lock, [&] { return slot.has_value() || (input_done && written == taken); });
        continue;
      }
      Result result = std::move(*slot);
      slot.reset();
      lock.unlock();
      const bool sink_ok = calls.sink(std::move(result));
      lock.lock();
      if (!sink_ok) {
        ok = false;
        break;
      }
      // Counted only after the sink returns, so an item being written still fills its place in the
      // window.
      ++written;
      can_take.notify_one();
    }
    if (!ok) {
      stopped = true;
      can_take.notify_all();
    }
  }
  // Joined after the lock is released, because workers need the mutex to finish.
  for (auto& t : threads) t.join();
  return ok;
}

}  // namespace lexora::batch

#endif  // LEXORA_BATCH_ORDERED_POOL_IMPL_H_
