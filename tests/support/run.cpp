/*
 * Runs the real oxlip program as a child process in a temporary directory and gathers what it
 * leaves, plus small file and text helpers for the tests. TempDir makes a unique directory with
 * mkdtemp and deletes it with everything in it when destroyed. run_oxlip starts the program
 * through start_oxlip, waits for it, and reads back the redirected standard output and error,
 * which it then removes, and ./output. Before execv, the child in start_oxlip changes directory,
 * redirects its standard streams and applies the optional file-size cap, user switch, sanitizer
 * settings and address-space limit, in that order.
 */
#include "support/run.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace oxlip::testing {

namespace {

// The path goes to the shell's rm -rf in single quotes, and a nonzero result is ignored.
void remove_tree(const std::string& path) {
  const std::string cmd = "rm -rf '" + path + "'";
  if (std::system(cmd.c_str()) != 0) {
    // Nothing more to do: a stale temporary directory is harmless.
  }
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // TMPDIR counts only when it is set and nonempty; mkdtemp overwrites the six X's in place, so it
  // needs a writable, NUL-terminated copy.
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/oxlip-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() { remove_tree(path_); }

void TempDir::write(const std::string& name, const std::string& content) const {
  // Binary mode with truncation writes content byte for byte and replaces any earlier file of that
  // name.
  std::ofstream f(path_ + "/" + name, std::ios::binary | std::ios::trunc);
  f << content;
}

bool TempDir::exists(const std::string& name) const {
  struct stat st {};
  return ::stat((path_ + "/" + name).c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  // A file that cannot be opened yields no characters, so the result is the empty string.
  ss << f.rdbuf();
  return ss.str();
}

std::string TempDir::read(const std::string& name) const { return read_file(path_ + "/" + name); }

std::vector<std::string> dir_names(const std::string& path) {
  std::vector<std::string> v;
  if (DIR* d = ::opendir(path.c_str())) {
    // The 64-bit form: the 32-bit one fails on a filesystem of 64-bit inode numbers.
    while (const struct dirent64* e = ::readdir64(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") v.push_back(n);
    }
    ::closedir(d);
  }
  // Sorting makes the result independent of the order readdir returns entries in.
  std::sort(v.begin(), v.end());
  return v;
}

pid_t start_oxlip(const std::string& path, const std::string& out, const std::string& err,
                  FileSizeCap cap, int user) {
  // The 32-bit build runs its program under the emulator, like its tests.
  std::vector<std::string> args;
  // OXLIP_RUNNER is split on whitespace into leading argv words; with an empty runner the binary
  // itself is argv[0].
  std::istringstream runner(OXLIP_RUNNER);
  for (std::string w; runner >> w;) args.push_back(w);
  args.push_back(OXLIP_BINARY);
  std::vector<char*> argv;
  // argv is built before fork, and its pointers into args stay valid because args is not changed
  // afterwards.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // Any setup failure in the child ends it with 127, which the parent reports as an ordinary
    // exit status.
    if (chdir(path.c_str()) != 0) _exit(127);
    // The output files are opened before any user switch, so they belong to the test's own user
    // id.
    const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fi = ::open("/dev/null", O_RDONLY);
    if (fo < 0 || fe < 0 || fi < 0) _exit(127);
    // Standard input comes from /dev/null, so a read of it ends at once.
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    if (cap.bytes >= 0) {
      // Soft and hard limits are equal, so the program cannot raise its own cap.
      const struct rlimit size = {static_cast<rlim_t>(cap.bytes), static_cast<rlim_t>(cap.bytes)};
      if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(127);
      // With SIGXFSZ ignored, a write past the cap fails with an error instead of ending the
      // process.
      signal(SIGXFSZ, cap.default_action ? SIG_DFL : SIG_IGN);
    }
    if (user != kSameUser) {
      const auto id = static_cast<uid_t>(user);
      // Supplementary groups are dropped and the group id is set before the user id, because after
      // setuid the process could no longer change its group.
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(127);
    }
    // A sanitizer report must not pass for one of the program's own statuses;
    // huge capacities fail to allocate at once instead of being zero-filled.
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=2048:exitcode=86", 1);
    setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1", 1);
#if !defined(__SANITIZE_ADDRESS__) && UINTPTR_MAX > 0xffffffffu
    // The plain 64-bit program likewise, on a machine of any size: 8 GiB of
    // address space is far more than a test run needs.  (The sanitizer
    // reserves far more for itself; the 32-bit program has less.)  A
    // tighter limit that the test set stays.
    struct rlimit space {};
    // The limit is only lowered: a current soft limit of 8 GiB (8 << 30 bytes) or less stays as it
    // is.
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur > (8ull << 30)) {
      space.rlim_cur = space.rlim_max = 8ull << 30;
      setrlimit(RLIMIT_AS, &space);
    }
#endif
    // execv does not search PATH and returns only on failure.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

RunResult run_oxlip(const TempDir& dir, FileSizeCap cap, int user) {
  const std::string out = dir.path() + "/.stdout", err = dir.path() + "/.stderr";
  const pid_t pid = start_oxlip(dir.path(), out, err, cap, user);
  RunResult r;
  int st = 0;
  // status stays -1 when fork or waitpid failed or the child ended by a signal.
  if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = read_file(out);
  r.err = read_file(err);
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  // The stdout and stderr files were unlinked above, so they never show among the directory's
  // names.
  r.has_output = dir.exists("output");
  if (r.has_output) r.output = dir.read("output");
  return r;
}

RunResult run_oxlip(const char* input, const char* domain) {
  TempDir dir;
  if (input != nullptr) dir.write("input", input);
  if (domain != nullptr) dir.write("domain", domain);
  return run_oxlip(dir);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

// Example with count 2: "  12.34 5.00" passes (blanks, digits, point, two digits, twice, ending
// exactly at the end); "12.34" fails for want of a leading blank, and "1.2" fails for one decimal.
bool blank_led_times(const std::string& text, int count) {
  const auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  std::size_t i = 0;
  for (int k = 0; k < count; ++k) {
    const std::size_t blanks = i;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == blanks) return false;
    const std::size_t digits = i;
    while (digit(i)) ++i;
    // At least one digit must come before the point, and the point must be present.
    if (i == digits || i >= text.size() || text[i] != '.') return false;
    if (!digit(i + 1) || !digit(i + 2)) return false;
    i += 3;
  }
  return i == text.size();
}

std::string example_file(const std::string& example, const std::string& name) {
  return read_file(std::string(OXLIP_EXAMPLES) + "/" + example + "/" + name);
}

std::string case_file(const std::string& name, const std::string& file) {
  const std::string path = std::string(OXLIP_CASES) + "/" + name + "/" + file;
  const std::string text = read_file(path);
  // ADD_FAILURE marks the test failed but lets it go on with the empty text; an empty case file is
  // reported the same way.
  if (text.empty()) ADD_FAILURE() << "no case file " << path;
  return text;
}

// An empty runner means the program runs natively.
bool emulated() { return std::string(OXLIP_RUNNER) != ""; }

}  // namespace oxlip::testing
