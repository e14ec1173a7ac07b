#ifndef LEXORA_CLASSIFY_STORE_H_
#define LEXORA_CLASSIFY_STORE_H_

#include <string_view>

namespace lexora::classify {

// A word list a classifier consults: its stop list or its sequence list.
// Implementations are read-only after start-up; Check may run on any number
// of threads at once.
class Store {
 public:
  virtual ~Store() = default;
  virtual bool Check(std::string_view s) const = 0;
};

// Adapts any list type with `bool Check(std::string_view) const` (the field-
// less handles of the stop and sequence lists) to Store.
template <typename List>
class StoreOf final : public Store {
 public:
  StoreOf() = default;
  explicit StoreOf(List list) : list_(list) {}
  bool Check(std::string_view s) const override { return list_.Check(s); }

 private:
  List list_{};
};

}  // namespace lexora::classify

#endif  // LEXORA_CLASSIFY_STORE_H_
