#pragma once
// Runs one of the project's programs and collects its exit status, standard output and
// standard error, for whole-program tests.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ix::testing {

struct ProgramResult {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// `shell_prefix` runs in the same shell before the program, e.g. "ulimit -f 100; exec ".
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& shell_prefix = "") {
  namespace fs = std::filesystem;
  const fs::path base = fs::temp_directory_path() / ("sentrova-run-" + std::to_string(getpid()));
  std::string cmd = shell_prefix + ShellQuote(std::string(SENTROVA_BIN_DIR) + "/" + program);
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd +=
      " >" + ShellQuote(base.string() + ".out") + " 2>" + ShellQuote(base.string() + ".err") + " </dev/null";
  ProgramResult r;
  const int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(base.string() + ".out");
  r.err = Slurp(base.string() + ".err");
  fs::remove(base.string() + ".out");
  fs::remove(base.string() + ".err");
  return r;
}

// A program started without waiting for it, for tests that act on it while it runs.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    static int serial = 0;
    base_ = (fs::temp_directory_path() /
             ("sentrova-bg-" + std::to_string(getpid()) + "-" + std::to_string(++serial)))
                .string();
    std::vector<std::string> argv_text = {std::string(SENTROVA_BIN_DIR) + "/" + program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Only async-signal-safe calls between fork and exec: the test program may have threads.
    const std::string out = base_ + ".out", err = base_ + ".err";
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out_fd >= 0 && err_fd >= 0 && in_fd >= 0) pid_ = fork();
    if (pid_ == 0) {
      if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0) _exit(127);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int fd : {out_fd, err_fd, in_fd})
      if (fd >= 0) close(fd);
  }
  ~RunningProgram() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // What the program has written to standard error so far.
  std::string ErrSoFar() const { return waited_ ? result_.err : Slurp(base_ + ".err"); }
  std::string OutSoFar() const { return waited_ ? result_.out : Slurp(base_ + ".out"); }
  // Nothing once the program has ended: its process id may belong to another by then.
  void Signal(int sig) const {
    if (pid_ > 0 && !waited_) kill(pid_, sig);
  }
  // True while the program has not ended (it is reaped here when it has).
  bool Running() {
    if (waited_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    Finish(raw);
    return false;
  }
  const ProgramResult& Wait() {
    if (!waited_) {
      int raw = 0;
      waitpid(pid_, &raw, 0);
      Finish(raw);
    }
    return result_;
  }

 private:
  void Finish(int raw) {
    waited_ = true;
    result_.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result_.out = Slurp(base_ + ".out");
    result_.err = Slurp(base_ + ".err");
    std::filesystem::remove(base_ + ".out");
    std::filesystem::remove(base_ + ".err");
  }

  std::string base_;
  pid_t pid_ = -1;
  bool waited_ = false;
  ProgramResult result_;
};

}  // namespace ix::testing
