#ifndef LEXORA_APP_SIGNAL_H_
#define LEXORA_APP_SIGNAL_H_

#include <functional>
#include <memory>
#include <stop_token>

namespace lexora::app::signal {

// Watches SIGINT, SIGTERM and SIGQUIT. The subscription is made by the
// constructor and held for the handler's whole life, so that signals after
// the first are absorbed instead of ending the process; keep the handler
// alive until the process has finished its end actions.
class Handler {
 public:
  explicit Handler(std::function<void()> callback);
  ~Handler();
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  // Blocks until a watched signal arrives (then calls the callback once, if
  // any) or `ctx` is stopped (then returns without calling it). Once only.
  void Start(std::stop_token ctx);

 private:
  struct Impl;
  std::function<void()> callback_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace lexora::app::signal

#endif  // LEXORA_APP_SIGNAL_H_
