/*
 * Runs the installer download end to end against scripted HTTP and TLS servers and a temporary
 * folder, and checks the address and redirect rules as plain functions. The fixture owns the
 * server, the folder and the installer's bytes; a test scripts replies, runs a download to its end
 * and then looks at the result, the progress totals, the files left and the requests logged. Since
 * a proved installer in the folder is used without a request, tests that download again after a
 * success clear the folder first.
 */
#include "update/installer_download.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "base/runtime.h"
#include "base/sha256.h"
#include "support/fake_api/fake_api.h"
#include "support/files/temp_folder.h"
#include "update/update_texts.h"
#include "update/updates_folder.h"

namespace vantorel::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;
using testing::FakeApi;
using testing::Reply;

// A repeatable pattern: the first bytes are 7, 38 and 69, and byte 8 is 255 % 251 = 4. It repeats
// every 251 bytes, which is no divisor of a power-of-two block, so blocks lost or swapped on the
// way would show up in the comparison.
std::string installer_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
  return bytes;
}

// Length and digest are taken from `bytes`, so a test makes a mismatch by serving another body
// than the one it passes here. Release 19 is what gives the file name "Vantorel-Setup-19.exe".
UpdateOffer offer_for(const std::string& bytes, std::string url = std::string(kDownloadPath)) {
  return UpdateOffer{19, "0.1.19", "", sha256_hex(bytes), bytes.size(), std::move(url)};
}

// What a finished download left: its result and the totals it reported, in the order sent.
struct Outcome {
  Result<fs::path> result;
  std::vector<std::uint64_t> progress;
};

// `folder` is built from `dir`, so `dir` has to stay declared before it. The updates folder itself
// does not exist at first, which makes the download create it. The installer has 300 * 1024 + 17 =
// 307217 bytes, so its end does not fall on a round block size.
class InstallerDownload : public ::testing::Test {
 protected:
  control::ApiClient client(const FakeApi& server) {
    auto made = control::ApiClient::create(server.client_settings());
    // Throws because the fatal assertions of GoogleTest work only in functions that return void;
    // the exception fails the test just the same.
    if (!made) throw std::runtime_error(made.error().full_text());
    return *made;
  }

  Outcome download(const UpdateOffer& offer, DownloadSettings settings = {}) {
    return download_from(api, offer, std::move(settings));
  }
  Outcome download_from(const FakeApi& server, const UpdateOffer& offer,
                        DownloadSettings settings = {}) {
    // Nothing reads the queue until `block_on` returns, so it must hold the totals of the whole
    // download; hence unbounded.
    auto queue = unbounded_queue<std::uint64_t>();
    // Overrides whatever folder the caller set, so no test can reach the real updates folder.
    settings.folder = folder;
    Outcome out{block_on(download_installer(client(server), offer, std::move(queue.sender),
                                            std::move(settings))),
                {}};
    while (auto total = queue.receiver.try_receive().item) out.progress.push_back(*total);
    return out;
  }

  // The names directly in the updates folder, sorted; folders end in "/".
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // With an error code a folder that does not exist gives an empty list instead of an exception,
    // so `files` also works after a download refused before the folder was created.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::size_t partial_files() const {
    std::size_t count = 0;
    for (const auto& name : files()) count += name.ends_with(".part");
    return count;
  }

  void serve(Reply reply) { api.script("GET", std::string(kDownloadPath), std::move(reply)); }

  FakeApi api;
  TempFolder dir{"vantorel-update"};
  fs::path folder = dir / "Vantorel" / "updates";
  std::string bytes = installer_bytes(300 * 1024 + 17);
};

TEST_F(InstallerDownload, StreamsProvesAndPublishesTheInstaller) {
  // The chunked reply announces no length, so the early size check is skipped and the end of the
  // body comes from the framing; both forms must give the same file.
  for (bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content length");
    api.clear_log();
    // Without this the second round would find the installer of the first and send no request.
    fs::remove_all(folder);
    Reply reply = Reply::raw(200, bytes);
    reply.chunked = chunked;
    serve(reply);
    Outcome out = download(offer_for(bytes));
    ASSERT_TRUE(out.result.has_value()) << out.result.error().full_text();
    EXPECT_EQ(*out.result, folder / "Vantorel-Setup-19.exe");
    EXPECT_EQ(read_file(*out.result), bytes);
    EXPECT_EQ(files(), std::vector<std::string>{"Vantorel-Setup-19.exe"});
    struct stat info {};
    ASSERT_EQ(::stat(out.result->c_str(), &info), 0);
    // The partial file starts with mode 0600; `publish` adds the owner's execute bit once the
    // contents are proved.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    ASSERT_FALSE(out.progress.empty());
    EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end(), std::less_equal<>()) &&
                std::adjacent_find(out.progress.begin(), out.progress.end()) == out.progress.end());
    EXPECT_EQ(out.progress.back(), bytes.size());

    // Compares the complete list of names in order, so a header the client added by itself, such
    // as User-Agent, would fail the test.
    const auto logged = api.requests_to(kDownloadPath);
    ASSERT_FALSE(logged.empty());
    std::vector<std::string> names;
    for (const auto& [name, value] : logged.back().headers) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "App-Version"}));
    EXPECT_EQ(logged.back().header("App-Version"), std::string(control::app_version()));
  }
}

// The leftover partial belongs to the same release as the offer, yet it is removed and not
// resumed. Folders are left alone.
TEST_F(InstallerDownload, EarlierInstallersAndPartialsGoFoldersStay) {
  fs::create_directories(folder / "keep");
  write_file(folder / "Vantorel-Setup-17.exe", "old");
  write_file(folder / "Vantorel-Setup-19-abcdef.part", "half");
  serve(Reply::raw(200, bytes));
  Outcome out = download(offer_for(bytes));
  ASSERT_TRUE(out.result.has_value()) << out.result.error().full_text();
  EXPECT_EQ(files(), (std::vector<std::string>{"Vantorel-Setup-19.exe", "keep/"}));
}

// Each refused file differs from the good one in one respect: its length, one bit of its contents,
// or being a link. The link points to identical bytes, so it is refused for what it is and not for
// what it holds.
TEST_F(InstallerDownload, ProvedInstallerAlreadyThereIsUsedWithoutARequest) {
  struct Case {
    const char* name;
    std::string cached;
    bool link = false;
    bool reused;
  };
  std::string changed = bytes;
  // Flips one bit and keeps the length, so the size alone cannot tell the file from the real one
  // and the digest has to.
  changed[1000] ^= 1;
  const Case cases[] = {
      {"identical", bytes, false, true},
      {"one byte short", bytes.substr(0, bytes.size() - 1), false, false},
      {"one byte changed", changed, false, false},
      {"a link to the identical file", bytes, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder / "keep");
    write_file(folder / "Vantorel-Setup-18.exe", "older release");
    if (c.link) {
      write_file(dir / "elsewhere.exe", c.cached);
      fs::create_symlink(dir / "elsewhere.exe", folder / "Vantorel-Setup-19.exe");
    } else {
      write_file(folder / "Vantorel-Setup-19.exe", c.cached);
    }
    api.clear_log();
    // A reused installer must cause no request, so that case scripts no reply.
    if (!c.reused) serve(Reply::raw(200, bytes));
    Outcome out = download(offer_for(bytes));
    ASSERT_TRUE(out.result.has_value()) << out.result.error().full_text();
    EXPECT_EQ(read_file(*out.result), bytes);
    EXPECT_EQ(api.requests_to(kDownloadPath).size(), c.reused ? 0u : 1u);
    // Totals are sent from the download loop, which the cached path returns before; an empty list
    // is thus the normal outcome there.
    EXPECT_EQ(out.progress.empty(), c.reused);
    EXPECT_EQ(files(), (std::vector<std::string>{"Vantorel-Setup-19.exe", "keep/"}));
    // The new installer must replace the link itself and not be written through it to the file
    // elsewhere.
    EXPECT_FALSE(fs::is_symlink(folder / "Vantorel-Setup-19.exe"));
  }
}

// Covers the refusals at their different stages. Those decided from the head of the reply leave
// the folder as it was; those decided while or after reading the body come when the older
// installer is already gone. The final name must not appear in either.
TEST_F(InstallerDownload, BodiesThatAreNotTheInstaller) {
  struct Case {
    const char* name;
    Reply reply;
    UpdateOffer offer;
    std::string text;  // the whole text, or its start when `prefix`
    bool prefix = false;
    // Stays 0 where the download discards its file or has not created one yet; it is 1 for a
    // broken connection, after which the partial file is left.
    std::size_t partial_left = 0;
    bool folder_untouched = false;
  };
  Reply longer = Reply::raw(200, bytes + "x");
  longer.chunked = true;  // no announced length: the piece that crosses the limit stops it
  Reply announced = Reply::raw(200, bytes);
  // Claims 4096 bytes more than the offer allows, so the reply is refused from its header although
  // the body is the right one.
  announced.announced_length = bytes.size() + 4096;
  Reply cut = Reply::raw(200, bytes);
  // The connection closes before the announced length has come, which is a read error and not the
  // end of a short body.
  cut.close_mid_body = true;
  // The body has the right length here, so the comparison of digests is the one check that can
  // refuse it.
  UpdateOffer wrong_digest = offer_for(bytes);
  wrong_digest.asset_sha256 = std::string(64, '0');
  const Case cases[] = {
      {"one byte longer", longer, offer_for(bytes), std::string(texts::kSizeMismatch)},
      {"announces more than the installer", announced, offer_for(bytes),
       std::string(texts::kSizeMismatch), false, 0, true},
      {"one byte shorter", Reply::raw(200, bytes.substr(1)), offer_for(bytes),
       std::string(texts::kVerifyFailed)},
      {"another digest", Reply::raw(200, bytes), wrong_digest, std::string(texts::kVerifyFailed)},
      {"cut off", cut, offer_for(bytes), "更新下载中断: 读取响应失败：", true, 1},
      {"not found", Reply::envelope(404, "not found", {}, 404), offer_for(bytes),
       "更新下载失败（HTTP 404）", false, 0, true},
      {"server error", Reply::raw(503, "busy"), offer_for(bytes), "更新下载失败（HTTP 503）", false,
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Serves as a probe: it is still there afterwards just when the download ended before the
    // cleaning.
    write_file(folder / "Vantorel-Setup-18.exe", "older release");
    serve(c.reply);
    Outcome out = download(c.offer);
    ASSERT_FALSE(out.result.has_value());
    const std::string text = out.result.error().full_text();
    if (c.prefix) {
      // Only the start is fixed by the test, because the cause that follows it is worded by the
      // layer that failed to read.
      EXPECT_TRUE(text.starts_with(c.text)) << text;
    } else {
      EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(partial_files(), c.partial_left);
    EXPECT_FALSE(fs::exists(folder / "Vantorel-Setup-19.exe"));
    EXPECT_EQ(fs::exists(folder / "Vantorel-Setup-18.exe"), c.folder_untouched);
  }
}

// The reply's own length decides where its body ends: bytes sent beyond it are never read.
TEST_F(InstallerDownload, BodyEndsWhereTheReplySaysItEnds) {
  struct Case {
    const char* name;
    std::uint64_t announced;
    bool proved;
  };
  // With 307217 announced, the 5000 extra bytes are not read and the digest fits. With 307207 the
  // body ends ten bytes early, no read fails, and the final length check refuses it and discards
  // the file.
  const Case cases[] = {
      {"the installer, then more", bytes.size(), true},
      {"less than the installer", bytes.size() - 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Otherwise the installer published by the first case would satisfy the second without a
    // request.
    fs::remove_all(folder);
    Reply reply = Reply::raw(200, bytes + std::string(5000, 'z'));
    reply.announced_length = c.announced;
    serve(reply);
    Outcome out = download(offer_for(bytes));
    if (c.proved) {
      ASSERT_TRUE(out.result.has_value()) << out.result.error().full_text();
      EXPECT_EQ(read_file(*out.result), bytes);
    } else {
      ASSERT_FALSE(out.result.has_value());
      EXPECT_EQ(out.result.error().full_text(), texts::kVerifyFailed);
      EXPECT_EQ(partial_files(), 0u);
    }
  }
}

// Works on the resolved address, without a server. The accepted spellings differ in case of the
// host, default port, dot segments, query or fragment; the refused ones change the scheme, host,
// port or path, and a trailing slash already counts as another path.
TEST(DownloadUrl, OnlyTheDownloadPathOnTheApiOrigin) {
  auto origin = control::parse_url("https://api.example.com/");
  ASSERT_TRUE(origin.has_value());
  const std::string path(kDownloadPath);
  struct Case {
    std::string url;
    // What would be sent in the request line: the path with its query but without the fragment, so
    // "#part" disappears.
    std::optional<std::string> target;  // none: refused as another address
  };
  const Case cases[] = {
      {path, path},
      {path + "?token=a%20b&x=1", path + "?token=a%20b&x=1"},
      {"https://api.example.com" + path, path},
      {"https://api.example.com:443" + path, path},
      {"https://API.Example.COM" + path, path},
      {"/web/app-releases/v1/channels/windows/stable/../production/download", path},
      {path + "#part", path},
      {"https://other.example.com" + path, std::nullopt},
      {"https://api.example.com:8443" + path, std::nullopt},
      {"http://api.example.com" + path, std::nullopt},
      {path + "/", std::nullopt},
      {"/web/app-releases/v1/channels/windows/production", std::nullopt},
      {"//other.example.com" + path, std::nullopt},
  };
  for (const Case& c : cases) {
    auto url = download_url_of(*origin, c.url);
    if (c.target) {
      ASSERT_TRUE(url.has_value()) << c.url << ": " << url.error().full_text();
      EXPECT_EQ(url->target(), *c.target) << c.url;
    } else {
      ASSERT_FALSE(url.has_value()) << c.url;
      EXPECT_EQ(url.error().full_text(), texts::kBadDownloadUrl) << c.url;
    }
  }
  // The space makes the host unparsable, so the parser's own error comes through instead of the
  // text for a wrong address.
  auto unparsable = download_url_of(*origin, "https://exa mple.com/");
  ASSERT_FALSE(unparsable.has_value());
  EXPECT_TRUE(unparsable.error().full_text().starts_with("无效的网址："))
      << unparsable.error().full_text();
}

TEST_F(InstallerDownload, AddressIsCheckedBeforeAnyRequestAndItsQueryIsSent) {
  // Same port as the API server but another host name. A request sent in spite of the check would
  // reach this very server, so the empty log shows that none was made.
  const std::string foreign =
      "http://localhost:" + std::to_string(api.port()) + std::string(kDownloadPath);
  Outcome refused = download(offer_for(bytes, foreign));
  ASSERT_FALSE(refused.result.has_value());
  EXPECT_EQ(refused.result.error().full_text(), texts::kBadDownloadUrl);
  EXPECT_TRUE(api.requests().empty());

  serve(Reply::raw(200, bytes));
  Outcome out = download(offer_for(bytes, std::string(kDownloadPath) + "?ticket=t-1&v=19"));
  ASSERT_TRUE(out.result.has_value()) << out.result.error().full_text();
  const auto logged = api.requests_to(kDownloadPath);
  ASSERT_EQ(logged.size(), 1u);
  // The query takes no part in the address check, yet it must reach the server unchanged.
  EXPECT_EQ(logged[0].query, "ticket=t-1&v=19");
}

// `stop` hands back the redirect reply itself, which the download then reports by its status;
// `fail` ends the request with an error. Leave to use plain http does not extend to other schemes,
// as the ftp case shows.
TEST(RedirectPolicy, AtMostTwoHopsAndPlainHttpOnlyWhenAllowed) {
  auto https = control::parse_url("https://cdn.example.com/file");
  auto http = control::parse_url("http://cdn.example.com/file");
  auto ftp = control::parse_url("ftp://cdn.example.com/file");
  ASSERT_TRUE(https && http && ftp);
  // The entry at index n - 1 holds n addresses already requested. One means the first redirect is
  // being judged, two the second, and three is past the limit of two.
  const std::vector<control::Url> chains[] = {{*https}, {*https, *https}, {*https, *https, *https}};
  struct Case {
    std::size_t requested;
    const control::Url* target;
    bool allow_plain_http;
    RedirectDecision want;
  };
  const Case cases[] = {
      {1, &*https, false, RedirectDecision::follow}, {2, &*https, false, RedirectDecision::follow},
      {3, &*https, false, RedirectDecision::fail},   {1, &*http, false, RedirectDecision::stop},
      {1, &*http, true, RedirectDecision::follow},   {2, &*http, true, RedirectDecision::follow},
      {3, &*http, true, RedirectDecision::fail},     {1, &*ftp, true, RedirectDecision::stop},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redirect_policy(*c.target, chains[c.requested - 1], c.allow_plain_http), c.want)
        << c.requested << " " << c.target->text() << " " << c.allow_plain_http;
  }
}

// The location may be absolute or relative; the tests below use both.
Reply redirect_to(const std::string& location, unsigned status = 302) {
  Reply reply = Reply::raw(status, "");
  reply.extra_headers = {{"Location", location}};
  return reply;
}

TEST_F(InstallerDownload, RedirectsAreFollowedTwice) {
  api.script("GET", std::string(kDownloadPath), redirect_to("/hop/one"));
  // "two" is relative to the address that sent it, so from /hop/one it leads to /hop/two.
  api.script("GET", "/hop/one", redirect_to("two", 307));
  api.script("GET", "/hop/two", Reply::raw(200, bytes));
  Outcome two_hops = download(offer_for(bytes));
  ASSERT_TRUE(two_hops.result.has_value()) << two_hops.result.error().full_text();
  EXPECT_EQ(read_file(*two_hops.result), bytes);

  api.script("GET", std::string(kDownloadPath), redirect_to("/hop/one"));
  api.script("GET", "/hop/one", redirect_to("/hop/two"));
  api.script("GET", "/hop/two", redirect_to("/hop/three"));
  api.script("GET", "/hop/three", Reply::raw(200, bytes));
  // The first half published a proved installer; left in place, it would make this download
  // succeed without following any redirect.
  fs::remove_all(folder);
  Outcome three_hops = download(offer_for(bytes));
  ASSERT_FALSE(three_hops.result.has_value());
  EXPECT_EQ(three_hops.result.error().full_text(), "无法连接更新服务: too many redirects");
  // The limit applies before the third hop is requested, so its server sees nothing even though a
  // good reply waits there.
  EXPECT_TRUE(api.requests_to("/hop/three").empty());
}

// Plain http is followed only when the API origin itself is plain http (a loopback origin).
TEST_F(InstallerDownload, PlainHttpRedirectFollowsTheOriginsScheme) {
  FakeApi plain;
  plain.script("GET", "/mirror/installer", Reply::raw(200, bytes));
  // The origin's text ends in a slash, so the path is added without one.
  const std::string mirror = plain.origin() + "mirror/installer";

  api.script("GET", std::string(kDownloadPath), redirect_to(mirror));
  Outcome followed = download(offer_for(bytes));
  ASSERT_TRUE(followed.result.has_value()) << followed.result.error().full_text();
  EXPECT_EQ(plain.requests_to("/mirror/installer").size(), 1u);

  auto ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(ca.has_value()) << ca.error().full_text();
  FakeApi secure(FakeApi::Options{.ca = *ca});
  secure.script("GET", std::string(kDownloadPath), redirect_to(mirror, 301));
  fs::remove_all(folder);
  DownloadSettings settings;
  // The client has to trust the authority that issued the server's certificate; otherwise the
  // handshake would fail before the redirect is seen.
  settings.http.tls = (*ca)->tls_client();
  Outcome stopped = download_from(secure, offer_for(bytes), settings);
  ASSERT_FALSE(stopped.result.has_value());
  EXPECT_EQ(stopped.result.error().full_text(), "更新下载失败（HTTP 301）");
  // Still the one request from the first half: the redirect from https to plain http was not
  // followed, and its 301 became the error.
  EXPECT_EQ(plain.requests_to("/mirror/installer").size(), 1u);

  // Over https the installer itself comes through.
  secure.script("GET", std::string(kDownloadPath), Reply::raw(200, bytes));
  Outcome secured = download_from(secure, offer_for(bytes), settings);
  ASSERT_TRUE(secured.result.has_value()) << secured.result.error().full_text();
  EXPECT_EQ(read_file(*secured.result), bytes);
}

// The download's client verifies the server like the account client: a certificate the trusted
// authorities did not issue ends the download before anything is sent.
TEST_F(InstallerDownload, UntrustedServerIsRefused) {
  auto ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(ca.has_value()) << ca.error().full_text();
  // The server's certificate comes from the first authority while the client trusts the second, so
  // the two are valid by themselves and only the trust between them is lacking.
  auto other_ca = testing::TestCertificateAuthority::create();
  ASSERT_TRUE(other_ca.has_value()) << other_ca.error().full_text();
  FakeApi secure(FakeApi::Options{.ca = *ca});
  secure.script("GET", std::string(kDownloadPath), Reply::raw(200, bytes));
  DownloadSettings settings;
  settings.http.tls = (*other_ca)->tls_client();
  Outcome out = download_from(secure, offer_for(bytes), settings);
  ASSERT_FALSE(out.result.has_value());
  EXPECT_TRUE(out.result.error().full_text().starts_with("无法连接更新服务: TLS 握手失败："))
      << out.result.error().full_text();
  EXPECT_TRUE(secure.requests().empty());
}

// The same limit covers the wait for the reply and the reading of the body, but the outcome
// differs. A silent server fails before a partial file exists; a body that stalls halfway leaves
// one, since a time-out is not a cancellation.
TEST_F(InstallerDownload, StalledServersEndAtTheDeadline) {
  DownloadSettings settings;
  settings.http.total_timeout = 300ms;

  serve(Reply::hanging());
  Outcome silent = download(offer_for(bytes), settings);
  ASSERT_FALSE(silent.result.has_value());
  EXPECT_EQ(silent.result.error().full_text(), "无法连接更新服务: 请求超时");
  EXPECT_EQ(partial_files(), 0u);

  Reply stalls = Reply::raw(200, bytes);
  // Far longer than the limit of 300 ms, so the second half cannot arrive in time and the deadline
  // decides.
  stalls.body_delay = 1h;
  serve(stalls);
  Outcome halfway = download(offer_for(bytes), settings);
  ASSERT_FALSE(halfway.result.has_value());
  EXPECT_EQ(halfway.result.error().full_text(), "更新下载中断: 读取响应超时");
  EXPECT_EQ(partial_files(), 1u);
  EXPECT_FALSE(halfway.progress.empty());
}

TEST_F(InstallerDownload, CancelledDownloadStopsAndLeavesNoPartialFile) {
  Reply stalls = Reply::raw(200, bytes);
  stalls.body_delay = 1h;
  serve(stalls);
  // Shared between the test and the download, so that cancelling here reaches the transfer running
  // on the runtime's threads.
  auto cancel = std::make_shared<TransferCancel>();
  auto queue = unbounded_queue<std::uint64_t>();
  DownloadSettings settings{folder, {}, cancel};
  // Started with a future and not through `block_on`, because this thread must stay free to wait
  // for progress and then cancel.
  auto running = boost::asio::co_spawn(
      tracking_runtime().executor(),
      download_installer(client(api), offer_for(bytes), std::move(queue.sender), settings),
      boost::asio::use_future);
  // The first half has arrived and been written when its total comes.
  ASSERT_TRUE(queue.receiver.receive_for(20s).item.has_value()) << "no progress within 20 s";
  cancel->cancel();
  // Waits with a limit before `get`, which would block for as long as the stalled body if the
  // cancellation had no effect.
  ASSERT_EQ(running.wait_for(20s), std::future_status::ready) << "not cancelled within 20 s";
  Result<fs::path> result = running.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().full_text(), texts::kDownloadCancelled);
  // Unlike the time-out above, which leaves its partial file, a cancellation deletes it.
  EXPECT_EQ(partial_files(), 0u);
}

}  // namespace
}  // namespace vantorel::update
