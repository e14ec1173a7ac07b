#ifndef LEXORA_WORD_SERIAL_H_
#define LEXORA_WORD_SERIAL_H_

#include <atomic>
#include <cstdint>
#include <utility>

namespace lexora::word {

// A number never handed out before in this process, never 0. Tables stamp
// their content with one whenever it is built or changed, so that a cache of
// answers derived from a table can tell, by the stamp alone, whether it
// still holds for the table it is asked about: equal stamps mean the same
// content. 0 is kept for "no stamp". Thread-safe.
inline std::uint64_t NewSerial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A table's stamp as a member: a copy keeps it (same content), a move hands
// it over and leaves 0 behind (the moved-from table no longer holds that
// content).
class Stamp {
 public:
  Stamp() = default;
  Stamp(const Stamp&) = default;
  Stamp& operator=(const Stamp&) = default;
  Stamp(Stamp&& other) noexcept : value_(std::exchange(other.value_, 0)) {}
  Stamp& operator=(Stamp&& other) noexcept {
    value_ = std::exchange(other.value_, 0);
    return *this;
  }

  // Gives the content a new stamp (after building or changing it).
  void Renew() { value_ = NewSerial(); }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0;
};

}  // namespace lexora::word

#endif  // LEXORA_WORD_SERIAL_H_
