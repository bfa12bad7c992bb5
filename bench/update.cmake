# The installer download and its proof: a 50 MB installer from loopback through the updater,
# against curl writing the same file and sha256sum reading it, measured in one run.
vantorel_bench(update SOURCES update_download_bench.cpp DEPS vantorel_update vantorel_fake_api)
