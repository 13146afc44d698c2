// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a results file the way timing programs are seen to write it while a race runs, so that
// the board can be tried against every way a reader may catch a writer mid-way. Each step changes
// the file in one of seven styles; the first four keep the lines in the order they came and add
// one at the end, the last three do not:
//   append    the line in one write at the end of the file
//   halves    the line in two writes at the end, cut at any byte, with a short pause between
//   rename    the whole file written to a new file beside it, renamed over the old one
//   truncate  the file cut to nothing and written again in pieces, with short pauses
//   inplace   an earlier result corrected to a time of the same length and moved to the end, the
//             whole file written again over itself in pieces without cutting it: its size stays
//   sorted    the line put before the first result with a later time, as a program that keeps
//             its export in time order does, and the file cut and written again in pieces
//   shrink    a result withdrawn: the file without that line renamed over the old one
//   restart   a new result appended at each step, but after every RestartEvery of them the
//             export starts again: the file cut to its group lines and the same results
//             written again from the top, one a step, before new ones follow (a timing program
//             restarted during the race, or a rehearsal replayed twice); not among "all"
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

enum class Style { Append, Halves, Rename, Truncate, InPlace, Sorted, Shrink, Restart };
constexpr std::array<const char*, 8> StyleNames = {"append",  "halves", "rename", "truncate",
                                                   "inplace", "sorted", "shrink", "restart"};
// "mixed" picks among the styles that add lines in order, "all" among the seven that are one
// step each.
constexpr int InOrderStyles = 4;
constexpr int OneStepStyles = 7;
constexpr size_t RestartEvery = 12;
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
                 "  --style S     append, halves, rename, truncate, inplace, sorted, shrink,\n"
                 "                restart; mixed: each step one of the first four at random\n"
                 "                (default); all: each step one of the first seven at random\n"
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
            m_head += std::string("0\t") + group + "\n";
        m_head += "0\tSettings\t2\tда\t20\tслева\tпробел\n";
        const std::string text = m_head;
        const int fd = openTarget(O_WRONLY | O_CREAT | O_TRUNC);
        withLock(fd, [&] { writeAll(fd, text, m_options.target); });
        ::close(fd);
    }

    void step() {
        const std::string line = nextLine();
        const Style style = chooseStyle();
        ++m_counts[static_cast<size_t>(style)];
        switch (style) {
        case Style::Append:
            m_lines.push_back(line);
            append(line, false);
            break;
        case Style::Halves:
            m_lines.push_back(line);
            append(line, true);
            break;
        case Style::Rename:
            m_lines.push_back(line);
            renameOver();
            break;
        case Style::Truncate:
            m_lines.push_back(line);
            rewriteInPieces(true);
            break;
        case Style::InPlace:
            correctOne();
            rewriteInPieces(false);
            break;
        case Style::Sorted: {
            const auto later = std::find_if(m_lines.begin(), m_lines.end(), [&](const auto& l) {
                return field(l, 2) > field(line, 2);
            });
            m_lines.insert(later, line);
            rewriteInPieces(true);
            break;
        }
        case Style::Shrink:
            if (!m_lines.empty())
                m_lines.erase(m_lines.begin() + pick(0, m_lines.size() - 1));
            renameOver();
            break;
        case Style::Restart:
            restartStep(line);
            break;
        }
    }

    void report(long steps) const {
        std::fprintf(stderr, "live-writer: %ld steps (", steps);
        for (size_t i = 0; i < m_counts.size(); ++i)
            std::fprintf(stderr, "%s%s %ld", i ? ", " : "", StyleNames[i], m_counts[i]);
        std::fprintf(stderr, "), %zu bytes\n", text().size());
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
        std::string text = std::to_string(key) + "\t" + group + "\t" + clockTime(seconds) + "\t" +
                           (pick(0, 9) ? "1" : "0") + "\tУчастник " + std::to_string(key) +
                           " Длиннофамильный\t" + Clubs[static_cast<size_t>(pick(0, 5))] + "\t" +
                           shownTime(seconds);
        return checked(std::move(text));
    }

    static std::string clockTime(int seconds) {
        char time[32];
        std::snprintf(time, sizeof time, "00:%02d:%02d", seconds / 60, seconds % 60);
        return time;
    }
    static std::string shownTime(int seconds) {
        return std::to_string(seconds / 60) + ":" + std::to_string(seconds % 60);
    }
    static std::string checked(std::string text) {
        char check[32];
        std::snprintf(check, sizeof check, "\t#%08x\n", fnv1a(text));
        return text + check;
    }
    // Field `n` of a line the writer made (none of its fields holds a TAB).
    static std::string_view field(std::string_view line, int n) {
        for (; n > 0; --n)
            line.remove_prefix(std::min(line.size(), line.find('\t') + 1));
        return line.substr(0, line.find_first_of("\t\n"));
    }

    // An earlier result gets another time whose shown form is as long as the old one's, and
    // goes to the end: every line after its old place moves, the file's size does not.
    void correctOne() {
        if (m_lines.empty())
            return;
        const size_t at = static_cast<size_t>(pick(0, m_lines.size() - 1));
        const std::string old = m_lines[at];
        std::string corrected = old;
        const std::string_view shown = field(old, 6);
        for (int tries = 0; tries < 50; ++tries) {
            const int seconds = pick(150, 600);
            if (shownTime(seconds).size() != shown.size())
                continue;
            std::string text;
            for (int n = 0; n < 6; ++n)
                text += std::string(n == 2 ? std::string_view(clockTime(seconds)) : field(old, n)) +
                        "\t";
            corrected = checked(text + shownTime(seconds));
            break;
        }
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(at));
        m_lines.push_back(corrected);
    }

    std::string text() const {
        std::string all = m_head;
        for (const std::string& line : m_lines)
            all += line;
        return all;
    }

    Style chooseStyle() {
        if (m_options.style == "mixed")
            return static_cast<Style>(pick(0, InOrderStyles - 1));
        if (m_options.style == "all")
            return static_cast<Style>(pick(0, OneStepStyles - 1));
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
        const std::string all = text();
        const int lockFd = openTarget(O_RDWR);
        withLock(lockFd, [&] {
            const int fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0)
                fail("cannot open", m_temp);
            writeAll(fd, all, m_temp);
            ::close(fd);
            if (::rename(m_temp.c_str(), m_options.target.c_str()) != 0)
                fail("cannot rename over", m_options.target);
        });
        ::close(lockFd);
    }

    // One step of an export that starts again now and then: the old results come back one a
    // step, in their order, before the step's own new line is added.
    void restartStep(const std::string& line) {
        if (m_replayed < m_lines.size()) {
            append(m_lines[m_replayed++], false);
            return;
        }
        if (++m_sinceRestart < RestartEvery || m_lines.empty()) {
            m_lines.push_back(line);
            m_replayed = m_lines.size();
            append(line, false);
            return;
        }
        m_sinceRestart = 0;
        m_replayed = 0;
        const int fd = openTarget(O_WRONLY | O_TRUNC);
        withLock(fd, [&] { writeAll(fd, m_head, m_options.target); });
        ::close(fd);
    }

    // From the first byte on, cut to nothing first or written over what is there.
    void rewriteInPieces(bool truncate) {
        const std::string all = text();
        const int fd = openTarget(O_WRONLY);
        withLock(fd, [&] {
            if (truncate && ::ftruncate(fd, 0) != 0)
                fail("cannot truncate", m_options.target);
            std::string_view rest = all;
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
    std::string m_head;               // the group lines and the Settings line
    std::vector<std::string> m_lines; // the result lines, in the file's order
    // A restarted export: how many of m_lines the file holds again, and the new lines since.
    size_t m_replayed = 0;
    size_t m_sinceRestart = 0;
    std::array<long, StyleNames.size()> m_counts{};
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
            if (value != "mixed" && value != "all" &&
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
