// Runs the built program as a child process, with its standard streams on
// pipes, files, a pseudo-terminal or something that cannot be used, and
// collects the exact bytes it writes, its standard error and its exit status.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

enum class In { pipe, file, closed, directory };
enum class Out { pipe, file, dev_full, closed, reader_gone };

struct Options {
    In in = In::pipe;
    Out out = Out::pipe;
    bool terminal = false;  // stdin and stdout on one pseudo-terminal instead
    std::vector<std::string> args;
    std::vector<std::string> env;  // added to the test's own environment
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

inline bool operator==(const Result& a, const Result& b)
{
    return a.out == b.out && a.err == b.err && a.status == b.status;
}

inline void PrintTo(const Result& r, std::ostream* os)
{
    *os << "{out " << testing::PrintToString(r.out) << ", err " << testing::PrintToString(r.err)
        << ", status " << r.status << "}";
}

inline int check(int r, const char* what)
{
    if (r < 0) throw std::system_error(errno, std::generic_category(), what);
    return r;
}

inline void close_fd(int& fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

// The program that the suite runs: the one built beside it, or the one that
// PARIDAD_PROGRAM names when the suite runs (relative to the folder that the
// suite was started from, as the shell's PWD has it, since CTest starts each
// test in the build tree).
inline std::string program()
{
    const char* named = std::getenv("PARIDAD_PROGRAM");
    if (named == nullptr || *named == '\0') return PARIDAD;
    const char* from = std::getenv("PWD");
    if (*named == '/' || from == nullptr) return named;
    return std::string(from) + "/" + named;
}

// The emulator that runs it, where it is built for another architecture:
// PARIDAD_EMULATOR when the suite runs (empty: none), or the one configured.
inline std::string program_emulator()
{
    const char* named = std::getenv("PARIDAD_EMULATOR");
    return named != nullptr ? named : PARIDAD_EMULATOR;
}

inline std::string temp_path()
{
    std::string path = testing::TempDir() + "paridad_test.XXXXXX";
    close(check(mkstemp(path.data()), "mkstemp"));
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The program running as a child. Its input is written, and its output and
// error read, together through poll(), so that neither side can block the
// other however large the input is.
class Child {
public:
    Child(const Options& o, std::string input) : input_(std::move(input))
    {
        // The child gets SIGPIPE back (unless the test ignores it on purpose);
        // the test itself must survive a child that stops reading early.
        std::signal(SIGPIPE, SIG_IGN);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t def;
        sigemptyset(&def);
        if (o.out != Out::reader_gone) sigaddset(&def, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &def);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

        std::vector<int> child_ends;
        auto make_pipe = [&](int child_fd, bool child_reads) {
            int p[2];
            check(pipe2(p, O_CLOEXEC), "pipe2");
            int mine = child_reads ? p[1] : p[0];
            int theirs = child_reads ? p[0] : p[1];
            fcntl(mine, F_SETFL, O_NONBLOCK);
            posix_spawn_file_actions_adddup2(&fa, theirs, child_fd);
            child_ends.push_back(theirs);
            return mine;
        };

        if (o.terminal) {
            out_ = check(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC), "posix_openpt");
            check(grantpt(out_), "grantpt");
            check(unlockpt(out_), "unlockpt");
            fcntl(out_, F_SETFL, O_NONBLOCK);
            // A second descriptor, so that closing it once the input is written
            // leaves the terminal itself open for reading.
            in_ = check(fcntl(out_, F_DUPFD_CLOEXEC, 0), "dup");
            int slave = check(open(ptsname(out_), O_RDWR | O_NOCTTY | O_CLOEXEC), "open pty");
            posix_spawn_file_actions_adddup2(&fa, slave, 0);
            posix_spawn_file_actions_adddup2(&fa, slave, 1);
            child_ends.push_back(slave);
        } else {
            switch (o.in) {
            case In::pipe: in_ = make_pipe(0, true); break;
            case In::file:
                in_file_ = temp_path();
                std::ofstream(in_file_, std::ios::binary) << input_;
                input_.clear();
                posix_spawn_file_actions_addopen(&fa, 0, in_file_.c_str(), O_RDONLY, 0);
                break;
            case In::closed: posix_spawn_file_actions_addclose(&fa, 0); break;
            case In::directory:
                posix_spawn_file_actions_addopen(&fa, 0, "/", O_RDONLY | O_DIRECTORY, 0);
                break;
            }
            switch (o.out) {
            case Out::pipe: out_ = make_pipe(1, false); break;
            case Out::file:
                out_file_ = temp_path();
                posix_spawn_file_actions_addopen(&fa, 1, out_file_.c_str(), O_WRONLY | O_TRUNC, 0);
                break;
            case Out::dev_full:
                posix_spawn_file_actions_addopen(&fa, 1, "/dev/full", O_WRONLY, 0);
                break;
            case Out::closed: posix_spawn_file_actions_addclose(&fa, 1); break;
            case Out::reader_gone: {
                int reader = make_pipe(1, false);
                close(reader);
                break;
            }
            }
        }
        err_ = make_pipe(2, false);

        // The program, after the emulator that runs it where it was built for
        // another architecture.
        std::vector<std::string> argv_strings;
        const std::string emulator = program_emulator();
        if (!emulator.empty()) argv_strings.emplace_back(emulator);
        argv_strings.emplace_back(program());
        argv_strings.insert(argv_strings.end(), o.args.begin(), o.args.end());
        std::vector<std::string> env_strings(o.env);
        for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
        auto pointers = [](std::vector<std::string>& v) {
            std::vector<char*> p;
            for (auto& s : v) p.push_back(s.data());
            p.push_back(nullptr);
            return p;
        };
        auto argv = pointers(argv_strings);
        auto envp = pointers(env_strings);

        int r = posix_spawnp(&pid_, argv[0], &fa, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        for (int fd : child_ends) close(fd);
        if (r != 0) throw std::system_error(r, std::generic_category(), "posix_spawn");
    }

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    ~Child()
    {
        close_fd(in_);
        close_fd(out_);
        close_fd(err_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!in_file_.empty()) unlink(in_file_.c_str());
        if (!out_file_.empty()) unlink(out_file_.c_str());
    }

    // Waits for the first n bytes of standard output, writing no input.
    std::string read_output(std::size_t n)
    {
        std::string got;
        while (got.size() < n) {
            pollfd p{out_, POLLIN, 0};
            check(poll(&p, 1, -1), "poll");
            char buf[256];
            ssize_t k = read(out_, buf, std::min(sizeof buf, n - got.size()));
            if (k == 0 || (k < 0 && errno != EAGAIN)) break;
            if (k > 0) got.append(buf, static_cast<std::size_t>(k));
        }
        return got;
    }

    // Writes the input, reads all output up to its end, and waits for the exit.
    Result finish()
    {
        Result res;
        if (input_.empty()) close_fd(in_);
        while (in_ >= 0 || out_ >= 0 || err_ >= 0) {
            std::vector<pollfd> fds;
            if (in_ >= 0) fds.push_back({in_, POLLOUT, 0});
            if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
            if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
            check(poll(fds.data(), fds.size(), -1), "poll");
            for (const pollfd& p : fds) {
                if (p.revents == 0) continue;
                if (p.fd == in_) write_some();
                else if (p.fd == out_) drain(out_, res.out);
                else drain(err_, res.err);
            }
        }
        int ws = 0;
        check(waitpid(pid_, &ws, 0), "waitpid");
        pid_ = -1;
        res.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        if (!out_file_.empty()) res.out = read_file(out_file_);
        return res;
    }

private:
    void write_some()
    {
        ssize_t k = write(in_, input_.data() + written_,
                          std::min<std::size_t>(input_.size() - written_, 1 << 16));
        if (k > 0) written_ += static_cast<std::size_t>(k);
        // A child that has stopped reading leaves the rest unwritten (EPIPE).
        if ((k < 0 && errno != EAGAIN) || written_ == input_.size()) close_fd(in_);
    }

    // Reads what is there; the end of the stream (on a pseudo-terminal, EIO
    // once the child has gone) closes our end.
    static void drain(int& fd, std::string& to)
    {
        char buf[1 << 16];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) to.append(buf, static_cast<std::size_t>(k));
        else if (k == 0 || errno != EAGAIN) close_fd(fd);
    }

    std::string input_;
    std::size_t written_ = 0;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string in_file_, out_file_;
};

inline Result run(const std::string& input, const Options& o = {})
{
    return Child(o, input).finish();
}
