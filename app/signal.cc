/*
 * Blocks the thread that calls Start in an Asio event loop until a signal or a stop request ends
 * it; the callback then runs on that same thread, outside any signal handler.
 */
#include "app/signal.h"

#include <csignal>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

namespace lexora::app::signal {

struct Handler::Impl {
  boost::asio::io_context ioc{1};
  // Must follow ioc, which it is built on and must not outlive.
  boost::asio::signal_set signals{ioc, SIGINT, SIGTERM, SIGQUIT};
};

Handler::Handler(std::function<void()> callback)
    : callback_(std::move(callback)), impl_(std::make_unique<Impl>()) {}

Handler::~Handler() = default;

void Handler::Start(std::stop_token ctx) {
  bool signalled = false;
  impl_->signals.async_wait([&](const boost::system::error_code& ec, int) {
    if (!ec) signalled = true;
    impl_->ioc.stop();
  });
  // If a stop was already requested, this runs at once and the posted stop takes effect inside
  // run().
  std::stop_callback on_stop(ctx, [this] {
    boost::asio::post(impl_->ioc, [this] { impl_->ioc.stop(); });
  });
  impl_->ioc.run();
  if (signalled && callback_) callback_();
}

}  // namespace lexora::app::signal
