// Writes a results file the way timing programs are seen to write it while a race runs, so that
// the board can be tried against every way a reader may catch a writer mid-way. Each step adds
// one result line, in one of four styles:
//   append    the line in one write at the end of the file
//   halves    the line in two writes at the end, cut at any byte, with a short pause between
//   rename    the whole file written to a new file beside it, renamed over the old one
//   truncate  the file cut to nothing and written again in pieces, with short pauses
// Every result line ends in a check field ("#" and the FNV-1a hash of the text before it), so
// a reader can tell a line the writer finished from a piece of one.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

enum class Style { Append, Halves, Rename, Truncate };
constexpr std::array<const char*, 4> StyleNames = {"append", "halves", "rename", "truncate"};
enum class Lock { None, Flock, Fcntl };

// The groups of the invented event: long names and Cyrillic ones, so a cut one is easy to
// get (and to spot).
constexpr std::array<const char*, 7> Groups = {"М21",       "Ж21",         "М35", "Ж35",
                                               "Open Long", "Юниоры 2008", "М12"};
constexpr std::array<const char*, 6> Clubs = {"Метелица",       "Лыжный клуб «Бор», Сосновка",
                                              "Вьюга",          "Кедровый Лог",
                                              "СШ №3, Заречье", "Снежинка"};

struct Options {
    std::string target;
    std::string style = "mixed";
    Lock lock = Lock::None;
    unsigned seed = 1;
    double rate = 20;
    double seconds = 30;
    long steps = -1; // stop after this many steps instead
    int pauseMs = 20;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "Usage: live-writer [OPTIONS] TARGET.vkd\n"
                 "\n"
                 "Writes an invented race into TARGET (replacing it): the group lines, then one\n"
                 "result line per step, until the time or the steps are up.\n"
                 "\n"
                 "  --style S     append, halves, rename, truncate, or mixed: each step one of\n"
                 "                the four at random (default mixed)\n"
                 "  --lock L      none, flock or fcntl: the lock each step holds on TARGET while\n"
                 "                it writes (default none)\n"
                 "  --seed N      seed of the random choices (default 1)\n"
                 "  --rate N      steps per second, on average (default 20)\n"
                 "  --seconds S   how long to write (default 30)\n"
                 "  --steps N     stop after N steps instead\n");
}

std::uint32_t fnv1a(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

[[noreturn]] void fail(const char* what, const std::string& path) {
    std::fprintf(stderr, "live-writer: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
    std::exit(1);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", path);
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

class Writer {
public:
    explicit Writer(const Options& options)
        : m_options(options), m_random(options.seed), m_temp(options.target + ".writing") {}

    void start() {
        for (const char* group : Groups)
            m_text += std::string("0\t") + group + "\n";
        m_text += "0\tSettings\t2\tда\t20\tслева\tпробел\n";
        const int fd = openTarget(O_WRONLY | O_CREAT | O_TRUNC);
        withLock(fd, [&] { writeAll(fd, m_text, m_options.target); });
        ::close(fd);
    }

    void step() {
        const std::string line = nextLine();
        const Style style = chooseStyle();
        ++m_counts[static_cast<size_t>(style)];
        m_text += line;
        switch (style) {
        case Style::Append:
            append(line, false);
            break;
        case Style::Halves:
            append(line, true);
            break;
        case Style::Rename:
            renameOver();
            break;
        case Style::Truncate:
            rewriteInPlace();
            break;
        }
    }

    void report(long steps) const {
        std::fprintf(stderr, "live-writer: %ld steps (", steps);
        for (size_t i = 0; i < m_counts.size(); ++i)
            std::fprintf(stderr, "%s%s %ld", i ? ", " : "", StyleNames[i], m_counts[i]);
        std::fprintf(stderr, "), %zu bytes\n", m_text.size());
    }

private:
    int openTarget(int flags) {
        const int fd = ::open(m_options.target.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0)
            fail("cannot open", m_options.target);
        return fd;
    }

    template <typename Work> void withLock(int fd, Work work) {
        if (m_options.lock == Lock::Flock && ::flock(fd, LOCK_EX) != 0)
            fail("cannot lock", m_options.target);
        struct flock record {};
        record.l_whence = SEEK_SET;
        if (m_options.lock == Lock::Fcntl) {
            record.l_type = F_WRLCK;
            while (::fcntl(fd, F_SETLKW, &record) != 0)
                if (errno != EINTR)
                    fail("cannot lock", m_options.target);
        }
        work();
        // Closing the descriptor drops either lock; dropped here all the same, for clarity.
        if (m_options.lock == Lock::Flock)
            ::flock(fd, LOCK_UN);
        if (m_options.lock == Lock::Fcntl) {
            record.l_type = F_UNLCK;
            ::fcntl(fd, F_SETLK, &record);
        }
    }

    std::string nextLine() {
        const int key = pick(1, 400); // keys come again: a later line corrects an earlier one
        const char* group = Groups[static_cast<size_t>(pick(0, Groups.size() - 1))];
        const int seconds = pick(150, 600);
        char time[32];
        std::snprintf(time, sizeof time, "00:%02d:%02d", seconds / 60, seconds % 60);
        std::string text = std::to_string(key) + "\t" + group + "\t" + time + "\t" +
                           (pick(0, 9) ? "1" : "0") + "\tУчастник " + std::to_string(key) +
                           " Длиннофамильный\t" + Clubs[static_cast<size_t>(pick(0, 5))] + "\t" +
                           std::to_string(seconds / 60) + ":" + std::to_string(seconds % 60);
        char check[32];
        std::snprintf(check, sizeof check, "\t#%08x\n", fnv1a(text));
        return text + check;
    }

    Style chooseStyle() {
        if (m_options.style == "mixed")
            return static_cast<Style>(pick(0, 3));
        for (size_t i = 0; i < StyleNames.size(); ++i)
            if (m_options.style == StyleNames[i])
                return static_cast<Style>(i);
        return Style::Append;
    }

    void append(const std::string& line, bool inHalves) {
        const int fd = openTarget(O_WRONLY | O_APPEND);
        withLock(fd, [&] {
            if (!inHalves) {
                writeAll(fd, line, m_options.target);
                return;
            }
            // Anywhere, inside a character too.
            const size_t cut = static_cast<size_t>(pick(1, static_cast<int>(line.size()) - 1));
            writeAll(fd, std::string_view(line).substr(0, cut), m_options.target);
            pause();
            writeAll(fd, std::string_view(line).substr(cut), m_options.target);
        });
        ::close(fd);
    }

    void renameOver() {
        const int lockFd = openTarget(O_RDWR);
        withLock(lockFd, [&] {
            const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                fail("cannot open", m_temp);
            writeAll(fd, m_text, m_temp);
            ::close(fd);
            if (::rename(m_temp.c_str(), m_options.target.c_str()) != 0)
                fail("cannot rename over", m_options.target);
        });
        ::close(lockFd);
    }

    void rewriteInPlace() {
        const int fd = openTarget(O_WRONLY);
        withLock(fd, [&] {
            if (::ftruncate(fd, 0) != 0)
                fail("cannot truncate", m_options.target);
            std::string_view rest = m_text;
            while (!rest.empty()) {
                const size_t piece = std::min(rest.size(), static_cast<size_t>(pick(1, 16384)));
                writeAll(fd, rest.substr(0, piece), m_options.target);
                rest.remove_prefix(piece);
                if (pick(0, 7) == 0)
                    pause();
            }
        });
        ::close(fd);
    }

    void pause() {
        std::this_thread::sleep_for(std::chrono::microseconds(pick(0, m_options.pauseMs * 1000)));
    }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    int pick(int low, size_t high) { return pick(low, static_cast<int>(high)); }

    const Options& m_options;
    std::mt19937 m_random;
    std::string m_temp;
    std::string m_text;
    std::array<long, 4> m_counts{};
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            std::exit(0);
        }
        if (arg.substr(0, 2) != "--") {
            if (!options.target.empty())
                return false;
            options.target = argv[i];
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--style") {
            options.style = value;
            if (value != "mixed" &&
                std::find(StyleNames.begin(), StyleNames.end(), value) == StyleNames.end())
                return false;
        } else if (arg == "--lock") {
            if (value == "none")
                options.lock = Lock::None;
            else if (value == "flock")
                options.lock = Lock::Flock;
            else if (value == "fcntl")
                options.lock = Lock::Fcntl;
            else
                return false;
        } else if (arg == "--seed") {
            options.seed = static_cast<unsigned>(std::strtoul(value.c_str(), &end, 10));
        } else if (arg == "--rate") {
            options.rate = std::strtod(value.c_str(), &end);
            if (!(options.rate > 0 && options.rate <= 10000))
                return false;
        } else if (arg == "--seconds") {
            options.seconds = std::strtod(value.c_str(), &end);
            if (!(options.seconds >= 0 && options.seconds <= 1e7))
                return false;
        } else if (arg == "--pause") {
            options.pauseMs = static_cast<int>(std::strtol(value.c_str(), &end, 10));
            if (options.pauseMs < 0 || options.pauseMs > 60'000)
                return false;
        } else if (arg == "--steps") {
            options.steps = std::strtol(value.c_str(), &end, 10);
            if (options.steps < 0)
                return false;
        } else {
            return false;
        }
        if (end && *end != '\0')
            return false;
    }
    return !options.target.empty();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage(stderr);
        return 2;
    }
    Writer writer(options);
    writer.start();

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
    std::mt19937 timing(options.seed ^ 0x5a5a5a5au);
    std::exponential_distribution<double> gap(options.rate);
    long steps = 0;
    while (options.steps >= 0 ? steps < options.steps : Clock::now() < end) {
        writer.step();
        ++steps;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(gap(timing), 1.0)));
    }
    writer.report(steps);
    return 0;
}
