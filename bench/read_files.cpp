// The machine's ceiling for a parallel scan that reads its files: reads every file named,
// whole, 64 KiB to a read (as the scanner streams through a core) into one buffer per
// thread, with THREADS threads in one process taking the files in turn. It computes nothing
// over the bytes, so timed with 1 thread and with one per processor it tells how much faster
// this machine copies files from its page cache side by side than alone.
//   read_files THREADS FILE...
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: read_files THREADS FILE...\n");
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  const std::vector<std::string> files(argv + 2, argv + argc);
  constexpr std::size_t kRead = 64 * 1024;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto reader = [&] {
    std::vector<char> buffer(kRead);
    for (std::size_t i = next++; i < files.size(); i = next++) {
      const int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        failed = true;
        continue;
      }
      off_t at = 0;
      ssize_t got = 0;
      while ((got = pread(fd, buffer.data(), kRead, at)) > 0) at += got;
      if (got < 0) failed = true;
      close(fd);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(reader);
  reader();
  for (std::thread& thread : pool) thread.join();
  if (failed) std::fprintf(stderr, "read_files: a file could not be read\n");
  return failed ? 1 : 0;
}
