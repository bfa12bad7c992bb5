/*
 * Turns an offer into the path of a proved installer, reusing one in the updates folder or
 * fetching it over HTTP. One coroutine works in order: cached file, address, request, status and
 * announced length, folder cleaning, a loop that hashes, writes and reports each piece, then sync,
 * comparison and rename. Refusals that need just the address or the head of the reply come before
 * the cleaning, so older files survive them.
 */
#include "update/installer_download.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <system_error>

#include "base/runtime.h"
#include "update/installer_file.h"
#include "update/sha256_stream.h"
#include "update/update_texts.h"
#include "update/updates_folder.h"

namespace vantorel::update {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// Compares after resolving, so the spelling of the reference does not matter:
// "stable/../production/download" becomes the accepted path, and ":443" equals no port on https.
// The query takes no part in the comparison and stays in the result.
Result<control::Url> download_url_of(const control::Url& origin, std::string_view download_url) {
  auto url = resolve_reference(origin, download_url);
  if (!url) return fail(std::move(url.error()));
  if (url->scheme != origin.scheme || url->host != origin.host ||
      url->effective_port() != origin.effective_port() || url->path != kDownloadPath) {
    return fail(std::string(texts::kBadDownloadUrl));
  }
  return url;
}

namespace {

Error status_error(unsigned status) {
  return Error(std::string(texts::kDownloadStatusPrefix) + std::to_string(status) +
               std::string(texts::kDownloadStatusSuffix));
}

// A cancellation keeps its own text; other failures get `context` in front, which says at what
// stage the transfer broke.
Error transfer_error(TransferFailure failure, std::string_view context) {
  if (failure.kind == TransferFailure::Kind::cancelled) return std::move(failure.error);
  return std::move(failure.error).context(std::string(context));
}

asio::awaitable<Result<fs::path>> run_download(control::ApiClient api, UpdateOffer offer,
                                               QueueSender<std::uint64_t> progress,
                                               DownloadSettings settings) {
  Result<fs::path> folder_found =
      settings.folder ? Result<fs::path>(*settings.folder) : updates_dir();
  if (!folder_found) co_return fail(std::move(folder_found.error()));
  const fs::path folder = std::move(*folder_found);

  // A proved installer of this release needs no download. Reading it may take a while: the pool
  // for blocking work does it.
  auto check = [folder, offer] { return verify_cached_installer(folder, offer); };
  if (std::optional<fs::path> cached = co_await run_blocking(std::move(check))) {
    clean_updates_dir(folder, *cached);
    co_return std::move(*cached);
  }

  auto url = download_url_of(api.origin(), offer.download_url);
  if (!url) co_return fail(std::move(url.error()));

  DownloadClientOptions options = settings.http;
  options.allow_plain_http = api.origin().scheme == "http";
  // The program's own header; the client adds only Host.
  std::vector<std::pair<std::string, std::string>> headers;
  headers.emplace_back("App-Version", std::string(control::app_version()));
  auto opened =
      co_await HttpStream::open(*url, std::move(headers), std::move(options), settings.cancel);
  if (!opened) co_return fail(transfer_error(std::move(opened.error()), texts::kNoDownloadReply));
  std::unique_ptr<HttpStream> stream = std::move(*opened);
  const unsigned status = stream->status();
  // A redirect the client declined to follow arrives here with its own 3xx status and ends as a
  // status error.
  if (status < 200 || status > 299) co_return fail(status_error(status));
  // A reply that announces more than the installer's length is refused before anything is
  // written or fetched.
  if (auto announced = stream->content_length(); announced && *announced > offer.asset_byte_size) {
    co_return fail(std::string(texts::kSizeMismatch));
  }

  const fs::path target = installer_path(folder, offer);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    co_return fail(Error::from_error_code(ec).context("无法创建文件夹 " + folder.string()));
  }
  // Must run before the partial file is created, since cleaning also removes `.part` files and
  // would take ours.
  clean_updates_dir(folder);
  auto created = PartialFile::create(folder, installer_stem(offer));
  if (!created) co_return fail(std::move(created.error()));
  PartialFile partial = std::move(*created);

  Sha256Stream hash;
  std::uint64_t total = 0;
  for (;;) {
    auto piece = co_await stream->next();
    if (!piece) {
      const bool cancelled = piece.error().kind == TransferFailure::Kind::cancelled;
      // Other failures leave the `.part` file behind, because the destructor of `PartialFile`
      // closes without unlinking; the cleaning in a later download removes it.
      if (cancelled) partial.discard();
      co_return fail(transfer_error(std::move(piece.error()), texts::kDownloadInterrupted));
    }
    if (piece->empty()) break;
    total += piece->size();
    // Checked before hashing and writing, so the file cannot outgrow the offer even when no length
    // was announced.
    if (total > offer.asset_byte_size) {
      partial.discard();
      co_return fail(std::string(texts::kSizeMismatch));
    }
    hash.add(*piece);
    if (auto written = partial.write(*piece); !written) co_return fail(std::move(written.error()));
    progress.try_send(total);
  }
  stream.reset();

  // Flushed before the rename, so that after a crash the final name does not stand for data still
  // in memory. The reference to `partial` holds because this frame waits for the result.
  auto sync = [&partial] { return partial.sync(); };
  if (auto synced = co_await run_blocking(std::move(sync)); !synced) {
    co_return fail(std::move(synced.error()));
  }
  if (total != offer.asset_byte_size || hash.finish_hex() != offer.asset_sha256) {
    partial.discard();
    co_return fail(std::string(texts::kVerifyFailed));
  }
  if (auto published = partial.publish(target); !published) {
    co_return fail(std::move(published.error()));
  }
  co_return target;
}

}  // namespace

asio::awaitable<Result<fs::path>> download_installer(control::ApiClient api, UpdateOffer offer,
                                                     QueueSender<std::uint64_t> progress,
                                                     DownloadSettings settings) {
  // The strand keeps the steps of one download from overlapping on the shared runtime's threads.
  auto strand = asio::make_strand(tracking_runtime().executor());
  co_return co_await asio::co_spawn(
      strand,
      run_download(std::move(api), std::move(offer), std::move(progress), std::move(settings)),
      asio::use_awaitable);
}

}  // namespace vantorel::update
