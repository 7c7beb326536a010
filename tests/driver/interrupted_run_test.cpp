// What a run leaves when writing ./output fails or is cut short, and what
// its standard output shows while it still runs or once it fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/io/outfile.hpp"
#include "driver/state.hpp"
#include "support/files.hpp"
#include "support/inprocess.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

using Names = std::vector<std::string>;

void put(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The square example, whose result of about 800 kB fills neither the cap
// nor the small filesystem below.
std::string large_input() { return example_file("square", "input"); }

// The previous result that a failed run must keep: a run of the coarse level.
std::string previous_result() {
  InputParams p = square_solve_params();
  p.nstop = 1;
  const RunResult r = run_oxlip(p.text().c_str(), example_file("square", "domain").c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.has_output);
  return r.output;
}

// A directory with the square example's files and a previous result.
class FailedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("input", large_input());
    dir.write("domain", example_file("square", "domain"));
    dir.write("output", previous);
  }
  const std::string previous = previous_result();
  TempDir dir;
};

// A file-size limit, with SIGXFSZ ignored or at its default action (as a
// shell's ulimit -f leaves it, which would end the run in the middle of the
// write): the write past it fails and the run says so.
TEST_F(FailedWrite, FileSizeLimitKeepsThePreviousResultAndLeavesNoOtherFile) {
  for (const bool default_action : {false, true}) {
    SCOPED_TRACE(default_action ? "SIGXFSZ at its default action" : "SIGXFSZ ignored");
    dir.write("output", previous);
    const RunResult r = run_oxlip(dir, FileSizeCap{64 << 10, default_action});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "oxlip: ./output: write failed: File too large\n");
    // The table, the total and the mesh checks came before the write.
    EXPECT_EQ(lines_of(r.out).back(), " all triangles checked");
    EXPECT_TRUE(r.output == previous);
    EXPECT_EQ(dir.names(), (Names{"domain", "input", "output"}));

    // Without a previous result, none is left.
    ASSERT_EQ(::unlink((dir.path() + "/output").c_str()), 0);
    const RunResult fresh = run_oxlip(dir, FileSizeCap{64 << 10, default_action});
    EXPECT_EQ(fresh.status, 2);
    EXPECT_EQ(dir.names(), (Names{"domain", "input"}));
  }
}

// Runs oxlip in `dir`/small, a filesystem of 600 KiB of its own (a tmpfs in
// a mount namespace of a child process; an unprivileged user gets one in a
// user namespace where the system allows it), holding `files`.  Its entries
// are copied afterwards into `dir`/after, its standard error goes to
// `dir`/err.  Returns the exit status of the run, or 77 where no such
// filesystem can be had.
int run_on_small_filesystem(const TempDir& dir,
                            const std::vector<std::pair<std::string, std::string>>& files) {
  const std::string small = dir.path() + "/small", after = dir.path() + "/after";
  if (::mkdir(small.c_str(), 0755) != 0 || ::mkdir(after.c_str(), 0755) != 0) return 77;
  const pid_t child = fork();
  if (child == 0) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    bool alone = uid == 0 && unshare(CLONE_NEWNS) == 0;
    if (!alone && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      put("/proc/self/setgroups", "deny");
      put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
      put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
      alone = true;
    }
    // The mounts stay in this process's namespace and end with it.
    if (!alone || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=600k") != 0)
      _exit(77);
    for (const auto& f : files) put(small + "/" + f.first, f.second);
    const pid_t run = start_oxlip(small, dir.path() + "/out", dir.path() + "/err");
    int st = 0;
    if (run < 0 || waitpid(run, &st, 0) != run || !WIFEXITED(st)) _exit(126);
    for (const std::string& n : dir_names(small)) put(after + "/" + n, read_file(small + "/" + n));
    _exit(WEXITSTATUS(st));
  }
  int st = 0;
  if (child < 0 || waitpid(child, &st, 0) != child || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

TEST_F(FailedWrite, FullDiskKeepsThePreviousResultAndLeavesNoOtherFile) {
  const int status = run_on_small_filesystem(dir, {{"input", dir.read("input")},
                                                   {"domain", dir.read("domain")},
                                                   {"output", previous}});
  if (status == 77) GTEST_SKIP() << "no filesystem of its own can be mounted here";
  EXPECT_EQ(status, 2);
  EXPECT_EQ(dir.read("err"), "oxlip: ./output: write failed: No space left on device\n");
  EXPECT_TRUE(dir.read("after/output") == previous);
  EXPECT_EQ(dir_names(dir.path() + "/after"), (Names{"domain", "input", "output"}));
}

// ./output as a symbolic link: the file that it points to is written and
// the link stays, also where that file does not exist yet, through a
// second link.
TEST(ResultFile, SymbolicLinkGetsItsTargetWritten) {
  struct Case {
    const char* what;
    bool previous;    // kept/result exists before the run
    bool two_links;   // ./output -> kept/link -> result
  };
  for (const Case& c : {Case{"existing target", true, false}, Case{"dangling link", false, false},
                        Case{"link to a dangling link", false, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    InputParams p = square_solve_params();
    p.nstop = 1;
    dir.write("input", p.text());
    dir.write("domain", example_file("square", "domain"));
    ASSERT_EQ(::mkdir((dir.path() + "/kept").c_str(), 0755), 0);
    if (c.previous) dir.write("kept/result", "previous");
    if (c.two_links) {
      ASSERT_EQ(::symlink("result", (dir.path() + "/kept/link").c_str()), 0);
    }
    ASSERT_EQ(::symlink(c.two_links ? "kept/link" : "kept/result", (dir.path() + "/output").c_str()),
              0);
    const RunResult r = run_oxlip(dir);
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat((dir.path() + "/output").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string result = dir.read("kept/result");
    EXPECT_EQ(result.compare(0, 4, std::string("\x14\0\0\0", 4)), 0);
    EXPECT_TRUE(r.output == result);
    EXPECT_EQ(dir_names(dir.path() + "/kept"), c.two_links ? (Names{"link", "result"}) : Names{"result"});
  }
}

// A run stopped by a signal while it writes ./output: the previous result
// stays whole, the temporary file goes, and the process ends by the
// signal.  Every signal whose default action ends the process, asynchronous
// or a fault; the signal comes from the writer's seam before its first
// write, in a child process of its own.
int g_signal = 0;
void raise_signal() { std::raise(g_signal); }

void write_signalled(DriverState& s) {
  const struct rlimit no_core = {0, 0};  // a fault's core stays unwritten
  setrlimit(RLIMIT_CORE, &no_core);
  record_write_hook = raise_signal;
  write_output(s);
}

TEST(ResultFile, SignalWhileItWritesRemovesTheTemporaryFile) {
  std::vector<int> signals = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,  SIGTERM,
                              SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO, SIGSYS,   SIGSTKFLT,
                              SIGPWR,  SIGRTMIN, SIGRTMIN + 1};
  // The emulator of the 32-bit build has no host signals for the last ones.
  if (!emulated()) signals.insert(signals.end(), {SIGRTMAX - 1, SIGRTMAX});
  InputParams p = square_solve_params();
  p.nstop = 1;
  InProcess run(p, example_file("square", "domain"));
  run.start();
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    // A sanitizer keeps its own handlers of faults, which the writer leaves
    // alone.
    struct sigaction now {};
    ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
    run.dir().write("output", "previous");
    g_signal = sig;
    EXPECT_EXIT(write_signalled(run.s), ::testing::KilledBySignal(sig), "");
    EXPECT_EQ(run.dir().read("output"), "previous");
    EXPECT_EQ(run.dir().names(), (Names{"domain", "output"}));
  }
}

// Outside the write the signals keep their actions; one that the process
// ignores (a run under nohup) stays ignored while it writes, and one that it
// handles itself reaches its own handler.
volatile std::sig_atomic_t g_handled = 0;
extern "C" void count_signal(int) { g_handled = g_handled + 1; }
void raise_two() {
  std::raise(SIGHUP);
  std::raise(SIGUSR2);
}

TEST(ResultFile, SignalsKeepTheirActionsAroundTheWrite) {
  InputParams p = square_solve_params();
  p.nstop = 1;
  InProcess run(p, example_file("square", "domain"));
  run.start();
  struct sigaction ignore {}, handle {}, hup {}, usr2 {}, after {};
  ignore.sa_handler = SIG_IGN;
  handle.sa_handler = count_signal;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &hup), 0);
  ASSERT_EQ(::sigaction(SIGUSR2, &handle, &usr2), 0);
  g_handled = 0;
  record_write_hook = raise_two;
  write_output(run.s);
  record_write_hook = nullptr;
  EXPECT_GE(g_handled, 1);
  EXPECT_EQ(run.dir().read("output").compare(0, 4, std::string("\x14\0\0\0", 4)), 0);
  EXPECT_EQ(run.dir().names(), (Names{"domain", "output"}));
  ASSERT_EQ(::sigaction(SIGUSR2, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, count_signal);
  ASSERT_EQ(::sigaction(SIGHUP, &hup, nullptr), 0);
  ASSERT_EQ(::sigaction(SIGUSR2, &usr2, nullptr), 0);
  for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGUSR1, SIGPIPE, SIGXFSZ, SIGRTMIN}) {
    ASSERT_EQ(::sigaction(sig, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << strsignal(sig);
  }
}

// Standard output that fails, on a full disk or past a file-size limit
// (which ./output stays within): the run goes on to ./output and its
// count, says so at the end and ends with status 2.
TEST(Console, FailedStandardOutputEndsWithStatusTwo) {
  struct Case {
    const char* what;
    bool full;  // /dev/full, else a file under the limit
    const char* cause;
  };
  // A result of 220 bytes, a standard output of more than 240.
  constexpr long long kLimit = 240;
  for (const Case& c : {Case{"full disk", true, "No space left on device"},
                        Case{"file-size limit", false, "File too large"}}) {
    SCOPED_TRACE(c.what);
    struct stat full {};
    if (c.full && (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode))) continue;
    InputParams p = square_solve_params();
    p.nstop = 1;
    p.iout = 0;
    TempDir dir;
    dir.write("input", p.text());
    dir.write("domain", example_file("square", "domain"));
    const std::string out = c.full ? "/dev/full" : dir.path() + "/.stdout";
    const pid_t pid = start_oxlip(dir.path(), out, dir.path() + "/.stderr",
                                  c.full ? FileSizeCap{} : FileSizeCap{kLimit, true});
    ASSERT_GT(pid, 0);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 2);
    EXPECT_EQ(dir.read(".stderr"),
              "oxlip: standard output: write failed: " + std::string(c.cause) + "\n");
    Output o;
    EXPECT_TRUE(read_output(dir.read("output"), 3, 2, 0, o));
    if (!c.full) {
      const std::string shown = dir.read(".stdout");
      EXPECT_EQ(shown.size(), static_cast<std::size_t>(kLimit));
      EXPECT_EQ(shown.compare(0, 17, " program started\n"), 0);
    }
  }
}

// Standard output redirected to a file: the table's first row is there while
// the run goes on.  The level after it runs 16 Rayleigh-Ritz updates of 10^8
// inner passes each (no estimator, so every tolerance is 0): far longer than
// any wait below, and killed once the row is read.
TEST(Console, TableRowReachesARedirectedStandardOutputWhileTheRunGoesOn) {
  InputParams p = square_solve_params();
  p.nstop = 100000;
  p.nmax = 100000;
  p.iest = 0;
  p.nunif = 1;
  p.maxpass = 100000000;
  TempDir dir;
  dir.write("input", p.text());
  dir.write("domain", example_file("square", "domain"));
  const std::string out = dir.path() + "/.stdout";
  const pid_t pid = start_oxlip(dir.path(), out, dir.path() + "/.stderr");
  ASSERT_GT(pid, 0);

  std::vector<std::string> lines;
  int st = 0;
  bool running = true;
  // A generous bound for a slow or busy machine; the row comes at once.
  for (int i = 0; i < 3000 && running && lines.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    lines = lines_of(read_file(out));
    running = waitpid(pid, &st, WNOHANG) == 0;  // still, after the read
  }
  if (running) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  }
  EXPECT_TRUE(running) << "the run ended early";
  ASSERT_GE(lines.size(), 3u) << read_file(out);
  EXPECT_EQ(lines[0], " program started");
  EXPECT_EQ(lines[1].substr(0, 12), " level      ");
  EXPECT_EQ(lines[2].substr(0, 30), "     1          25           9");
  EXPECT_EQ(lines[2].size(), 84u);
}

}  // namespace
}  // namespace oxlip::testing
