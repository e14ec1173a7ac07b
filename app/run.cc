#include "app/run.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "api/version.h"
#include "app/flags.h"
#include "app/fork.h"
#include "app/signal.h"
#include "http/server.h"
#include "log/generic_logger.h"
#include "miner/miner.h"

namespace lexora::app {

int Run(int argc, char** argv, const LoaderTable& loaders) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParseResult parsed = ParseCommandLine(args, argc > 0 ? argv[0] : "lexora", std::cerr);
  if (parsed.exit_status) return *parsed.exit_status;
  const Options& opt = parsed.options;

  if (opt.version) {
    std::printf("lexora v%s\n", std::string(api::Version()).c_str());
    return 0;
  }
  if (opt.d) Fork(argv);
  // Standard error may be a pipe whose reader has gone: its log lines then
  // fail with EPIPE instead of ending the service. (Sockets never raise it.)
  std::signal(SIGPIPE, SIG_IGN);

  std::shared_ptr<log::GenericLogger> logger;
  const util::Status built = log::New(
      {
          log::WithDir(opt.log_dir),
          log::WithLevel(opt.log_level),
          log::WithKeepFiles(14),
          log::WithName("lexora"),
          log::WithPeriod(opt.log_rotate),
          opt.disable_stderr_log ? log::Option() : log::WithWriter(log::FdWriter(2)),
      },
      &logger);
  if (!built.ok()) {
    std::fprintf(stderr, "init logger error: %s\n", built.message().c_str());
    return 1;  // a failed start is not reported as success
  }

  std::stop_source ctx;
  // Declared before the end actions so that its subscription outlives them:
  // a second signal during shutdown is absorbed.
  std::optional<signal::Handler> watcher;
  struct EndActions {
    std::stop_source& ctx;
    log::Logger& log;
    ~EndActions() {
      ctx.request_stop();
      log.Info("finish");
      log.Close();
    }
  } end_actions{ctx, *logger};

  logger->Info("start application");
  logger->Infof("version: %s", std::string(api::Version()).c_str());
  logger->Infof("daemon mode: %s", opt.d ? "true" : "false");

  auto resources = std::make_shared<miner::Resources>();
  if (!LoadResources(loaders, resources.get()).ok()) {
    logger->Error("invalid data");
    return 1;
  }

  // One analysis per server worker, each with its three pool threads.
  const unsigned workers = miner::DefaultWorkers();
  std::shared_ptr<miner::Miner> miner = miner::Miner::New(resources);
  miner->WithLogger(logger).WithWorkers(workers);
  if (opt.names == "schema") miner->WithNames(nullptr);

  // Destroyed before the end actions run: requests in flight get their
  // grace and their access lines before "finish".
  std::unique_ptr<http::Server> server;
  if (util::Status st = http::Server::New(miner, resources, &server); !st.ok()) {
    logger->Error(st.message());
    return 1;
  }
  server->WithLogger(logger)
      .WithAddr(opt.host + ":" + std::to_string(opt.port))
      .WithTLS(opt.ssl_cert, opt.ssl_key)
      .WithWorkers(workers);

  watcher.emplace([&] {
    logger->Info("terminate signal");
    ctx.request_stop();
  });
  std::thread signal_task([&] { watcher->Start(ctx.get_token()); });
  std::thread server_task([&] { server->Start(ctx.get_token()); });
  signal_task.join();
  server_task.join();
  return 0;
}

}  // namespace lexora::app
