// ./output of a run large enough that its records fill the writer's buffer
// several times over: every record stays framed and in its place.  And
// where ./output is no regular file, or its directory cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/files.hpp"
#include "support/output.hpp"
#include "support/run.hpp"

namespace oxlip::testing {
namespace {

bool within(const std::vector<std::int32_t>& v, std::int32_t lo, std::int32_t hi) {
  return std::all_of(v.begin(), v.end(), [&](std::int32_t x) { return x >= lo && x <= hi; });
}

TEST(ResultFile, RecordsStayInPlaceAcrossManyBufferFills) {
  InputParams p;
  p.nstop = 30000;
  p.nmax = 90000;
  p.maxlev = 40;
  p.nev = 2;
  p.nsel = 1;
  p.isel = {1};
  p.theta = 0.0;
  p.iout = 4;
  p.nunif = 1;
  const RunResult r = run_oxlip(p.text().c_str(), example_file("lshape", "domain").c_str());
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  // Well beyond one buffer of a megabyte, and not a whole number of them.
  EXPECT_GT(r.output.size(), std::size_t{3} << 20);

  Output o;
  ASSERT_TRUE(read_output(r.output, 2, 1, 4, o));
  EXPECT_GE(o.nnode, p.nstop);
  EXPECT_EQ(o.ritz.size(), 2u);
  EXPECT_NEAR(o.ritz[0], 9.6397238440219, 1e-2);
  // Shifted bytes would show as indices outside their ranges or
  // coordinates outside the L-shape.
  EXPECT_TRUE(within(o.triedge, 1, o.nedge));
  EXPECT_TRUE(within(o.edgenode, 1, o.nnode));
  EXPECT_TRUE(within(o.dirlist, 1, o.nnode));
  EXPECT_TRUE(within(o.freelist, 1, o.nnode));
  EXPECT_TRUE(std::is_sorted(o.dirlist.begin(), o.dirlist.end()));
  EXPECT_TRUE(std::is_sorted(o.freelist.begin(), o.freelist.end()));
  const auto inside = [](double v) { return v >= -1.0 && v <= 1.0; };
  EXPECT_TRUE(std::all_of(o.xnode.begin(), o.xnode.end(), inside));
  EXPECT_TRUE(std::all_of(o.ynode.begin(), o.ynode.end(), inside));
  for (std::size_t e = 0; e < static_cast<std::size_t>(o.nedge); ++e)
    ASSERT_LT(o.edgenode[2 * e], o.edgenode[2 * e + 1]) << "edge " << e + 1;
}

using Names = std::vector<std::string>;

// A directory with a run of the square example to its count, and ./output
// of the mesh and the eigenvectors: more than a pipe holds at once.
class ResultInto : public ::testing::Test {
 protected:
  void SetUp() override {
    p.nstop = 1000;
    p.iout = 4;
    dir.write("input", p.text());
    dir.write("domain", example_file("square", "domain"));
  }
  static bool complete(const std::string& bytes) {
    Output o;
    return read_output(bytes, 3, 2, 4, o) && o.nnode >= 1000 && bytes.size() > (1u << 17);
  }
  InputParams p = square_solve_params();
  TempDir dir;
};

// ./output naming a FIFO, through a link, a chain of links or as itself:
// the run writes into it, as a redirection would, its reader gets the
// whole result, and the FIFO stays a FIFO.
TEST_F(ResultInto, FifoGetsTheResultAndStays) {
  struct Case {
    const char* what;
    const char* fifo;  // its name in the directory
    std::vector<std::pair<const char*, const char*>> links;  // name, target
  };
  for (const Case& c : {Case{"link", "fifo", {{"output", "fifo"}}},
                        Case{"chain of links", "fifo", {{"output", "link"}, {"link", "./fifo"}}},
                        Case{"itself", "output", {}}}) {
    SCOPED_TRACE(c.what);
    for (const auto& l : c.links)
      ASSERT_EQ(::symlink(l.second, (dir.path() + "/" + l.first).c_str()), 0);
    const std::string fifo = dir.path() + "/" + c.fifo, got = dir.path() + "/got";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const pid_t reader = fork();
    if (reader == 0) {
      const int in = ::open(fifo.c_str(), O_RDONLY);
      const int out = ::open(got.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0) _exit(1);
      char buf[1 << 16];
      for (ssize_t n; (n = ::read(in, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || ::write(out, buf, static_cast<std::size_t>(n)) != n) _exit(1);
      }
      _exit(0);
    }
    ASSERT_GT(reader, 0);
    const std::string out = dir.path() + "/.stdout", err = dir.path() + "/.stderr";
    const pid_t run = start_oxlip(dir.path(), out, err);
    int st = -1;
    if (run > 0) waitpid(run, &st, 0);
    // A run that never opened the FIFO leaves its reader waiting for a
    // writer; one that replaced it, waiting for good.
    const int release = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) ::close(release);
    int rst = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
      ended = waitpid(reader, &rst, WNOHANG) == reader;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      kill(reader, SIGKILL);
      waitpid(reader, &rst, 0);
    }
    EXPECT_TRUE(WIFEXITED(rst) && WEXITSTATUS(rst) == 0) << "the reader got no end of file";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << read_file(err);
    EXPECT_EQ(read_file(err), "");
    EXPECT_EQ(lines_of(read_file(out)).back(), " eigenvalue count checked");
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    EXPECT_TRUE(complete(read_file(got)));
    struct stat after {};
    ASSERT_EQ(::lstat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    Names names = {"domain", "got", "input", "output"};
    if (std::string(c.fifo) != "output") names.push_back(c.fifo);
    for (const auto& l : c.links)
      if (std::string(l.first) != "output") names.push_back(l.first);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
    for (const std::string& n : dir.names())
      if (n != "domain" && n != "input") ::unlink((dir.path() + "/" + n).c_str());
  }
}

// ./output a link to a character device (a null device made here, in the
// test's own directory): written into, and the device stays.
TEST_F(ResultInto, CharacterDeviceIsWrittenIntoAndStays) {
  const std::string dev = dir.path() + "/nulldev";
  if (::mknod(dev.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device here: " << std::strerror(errno);
  // A filesystem mounted nodev lets no device be opened.
  const int fd = ::open(dev.c_str(), O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "cannot open a device made here: " << std::strerror(errno);
  ::close(fd);
  ASSERT_EQ(::symlink("nulldev", (dir.path() + "/output").c_str()), 0);
  const RunResult r = run_oxlip(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  struct stat after {};
  ASSERT_EQ(::lstat(dev.c_str(), &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  EXPECT_EQ(after.st_rdev, makedev(1, 3));
  ASSERT_EQ(::lstat((dir.path() + "/output").c_str(), &after), 0);
  EXPECT_TRUE(S_ISLNK(after.st_mode));
  EXPECT_EQ(dir.names(), (Names{"domain", "input", "nulldev", "output"}));
}

// Whether `user` can enter `path` and run the program but not read the
// directory, in a child process that takes that user's id.
bool unreadable_for(const std::string& path, int user) {
  const pid_t child = fork();
  if (child == 0) {
    if (user != kSameUser) {
      const auto id = static_cast<uid_t>(user);
      if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(1);
    }
    if (::access(OXLIP_BINARY, R_OK | X_OK) != 0 || ::chdir(path.c_str()) != 0) _exit(1);
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY);
    _exit(fd < 0 && errno == EACCES ? 0 : 1);
  }
  int st = 0;
  return child > 0 && waitpid(child, &st, 0) == child && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// A directory that the run may write into but not read (mode 0333, for a
// user other than root; as root the run takes the id of nobody): the
// rename cannot be flushed with it, the result is in place all the same,
// and the run ends as it would have, with a note.
TEST_F(ResultInto, UnreadableDirectoryKeepsTheResultWithANote) {
  p.nstop = 1;
  dir.write("input", p.text());
  const int user = geteuid() == 0 ? kNobody : kSameUser;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
  if (!unreadable_for(dir.path(), user)) {
    ::chmod(dir.path().c_str(), 0700);
    GTEST_SKIP() << "no user here for whom the directory is unreadable";
  }
  const RunResult r = run_oxlip(dir, FileSizeCap{}, user);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "oxlip: ./output: written, but the rename may not yet be on the disk: its directory "
            "cannot be opened to flush it: Permission denied\n");
  EXPECT_EQ(lines_of(r.out).back(), " eigenvalue count checked");
  Output o;
  EXPECT_TRUE(read_output(r.output, 3, 2, 4, o));
  EXPECT_EQ(dir.names(), (Names{"domain", "input", "output"}));
}

}  // namespace
}  // namespace oxlip::testing
