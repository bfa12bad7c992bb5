/*
 * Runs the release check and the installer download as coroutines on the shared runtime and hands
 * their outcome to a callback. An exception that escapes a coroutine is turned into an ordinary
 * error, so `done` has a single result type to handle. Cleaning, launching and diagnostics run
 * directly on the calling thread.
 */
#include "update/update_services.h"

#include <boost/asio/co_spawn.hpp>

#include <cstdio>
#include <exception>

#include "base/runtime.h"
#include "update/installer_download.h"
#include "update/installer_launch.h"
#include "update/updates_folder.h"

namespace vantorel::update {

namespace asio = boost::asio;

namespace {

// The text of an exception pointer can only be reached by rethrowing it. The pointer must not be
// null, which both callers test first. A `std::runtime_error("x")` gives "后台任务异常结束：x".
std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string("后台任务异常结束：") + e.what();
  } catch (...) {
    return "后台任务异常结束";
  }
}

class RuntimeUpdateServices final : public UpdateServices {
 public:
  explicit RuntimeUpdateServices(RuntimeUpdateOptions options) : options_(std::move(options)) {}

  void check_release(control::ApiClient api, std::int64_t build_number,
                     std::function<void(CheckResult)> done) override {
    // The `update::` prefix is needed: inside the class the plain name finds this member function
    // instead of the free one.
    asio::co_spawn(
        tracking_runtime().executor(), update::check_release(std::move(api), build_number),
        [done = std::move(done)](std::exception_ptr failure, CheckResult result) {
          // Tested first, because `result` is only a default value when the coroutine threw.
          if (failure) {
            done(std::unexpected(control::ApiError::other(Error(failure_text(failure)))));
          } else {
            done(std::move(result));
          }
        });
  }

  std::shared_ptr<TransferCancel> download_installer(
      control::ApiClient api, UpdateOffer offer, QueueSender<std::uint64_t> progress,
      std::function<void(Result<std::filesystem::path>)> done) override {
    // Made before the spawn, so the caller gets the same handle that the download's settings
    // receive.
    auto cancel = std::make_shared<TransferCancel>();
    DownloadSettings settings{options_.folder, options_.http, cancel};
    asio::co_spawn(
        tracking_runtime().executor(),
        update::download_installer(std::move(api), std::move(offer), std::move(progress),
                                   std::move(settings)),
        [done = std::move(done)](std::exception_ptr failure, Result<std::filesystem::path> result) {
          if (failure) {
            done(fail(failure_text(failure)));
          } else {
            done(std::move(result));
          }
        });
    return cancel;
  }

  void clean_updates_dir() override {
    // When no folder is configured and the default cannot be found, cleaning is skipped silently.
    auto folder = options_.folder ? Result<std::filesystem::path>(*options_.folder) : updates_dir();
    if (folder) update::clean_updates_dir(*folder);
  }

  Result<void> launch_installer(const std::filesystem::path& path,
                                const UpdateOffer& offer) override {
    return update::launch_installer(path, offer);
  }

  void error_line(const std::string& line) override {
    // Calling an empty `std::function` would throw, hence the test.
    if (options_.diagnostics) {
      options_.diagnostics(line);
    } else {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }

 private:
  RuntimeUpdateOptions options_;
};

}  // namespace

std::shared_ptr<UpdateServices> runtime_update_services(RuntimeUpdateOptions options) {
  return std::make_shared<RuntimeUpdateServices>(std::move(options));
}

}  // namespace vantorel::update
