// The host's whole files: the open that never waits, the whole read, the write of a whole buffer,
// the replace of a whole file, and the change of a file under its own lock (several processes at
// once among them).
#include "hostfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "file_access.h"
#include "processes_at_once.h"
#include "temp_dir.h"

namespace {

std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets the steps of the replaces and changes while it lives.
class ChangeSteps {
public:
    explicit ChangeSteps(HostFileChangeSteps steps) { setHostFileChangeSteps(std::move(steps)); }
    ~ChangeSteps() { setHostFileChangeSteps({}); }
    ChangeSteps(const ChangeSteps&) = delete;
    ChangeSteps& operator=(const ChangeSteps&) = delete;
};

std::string textOf(const TempDataDir& dir, const std::string& name)
{
    const std::vector<uint8_t> bytes = dir.read(name);
    return std::string(bytes.begin(), bytes.end());
}

// The one open of a host file that must not wait: each name as it stands, read through the
// descriptor that was examined. A link to a regular file is followed; nothing else is read, and
// nothing is left open or made unless the caller asks for O_CREAT.
TEST(HostFiles, AHostFileOpensOnlyWhenItIsARegularFileWithinItsBound)
{
    TempDataDir dir;
    dir.write("REG", {1, 2, 3});
    dir.write("AT", std::vector<uint8_t>(10, 7));
    dir.write("BIG", std::vector<uint8_t>(11, 7));
    dir.makeDirectory("DIR");
    std::filesystem::create_symlink(dir.file("REG"), dir.file("LINK"));
    std::filesystem::create_symlink("LOOP", dir.file("LOOP"));
    std::filesystem::create_symlink("/dev/zero", dir.file("DEV"));
    HeldFifo fifo(dir.file("FIFO"), 64);
    ASSERT_TRUE(fifo.made());
    struct Case {
        const char* name;
        HostFileVerdict verdict;
        const char* problem;
    } const cases[] = {
        {"REG", HostFileVerdict::Usable, ""},
        {"LINK", HostFileVerdict::Usable, ""},
        {"NONE", HostFileVerdict::Missing, "missing"},
        {"REG/X", HostFileVerdict::Missing, "missing"},
        {"AT", HostFileVerdict::Usable, ""},   // exactly at the bound
        {"BIG", HostFileVerdict::TooLarge, "larger than 10 bytes"},
        {"DIR", HostFileVerdict::NotRegular, "not a regular file"},
        {"DEV", HostFileVerdict::NotRegular, "not a regular file"},
        {"FIFO", HostFileVerdict::NotRegular, "not a regular file"},
        {"LOOP", HostFileVerdict::Inaccessible, "cannot be read"},
    };
    for (const Case& c : cases) {
        std::string bytes = "old";
        EXPECT_EQ(readHostFile(dir.file(c.name).c_str(), 10, &bytes), c.verdict) << c.name;
        const std::string whole = std::string(c.name) == "AT" ? std::string(10, 7) : std::string("\1\2\3");
        EXPECT_EQ(bytes, c.verdict == HostFileVerdict::Usable ? whole : std::string()) << c.name;
        EXPECT_EQ(hostFileProblem(c.verdict, 10), c.problem) << c.name;
        int fd = 123;
        uint64_t size = 99;
        EXPECT_EQ(openHostFile(dir.file(c.name).c_str(), O_RDWR, 10, &fd, &size), c.verdict) << c.name;
        EXPECT_EQ(fd >= 0, c.verdict == HostFileVerdict::Usable) << c.name;
        EXPECT_EQ(size, c.verdict == HostFileVerdict::Usable ? whole.size() : 0u) << c.name;
        if (fd >= 0) {
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name << ": read and written blocking";
            ::close(fd);
        }
    }
    EXPECT_EQ(fifo.unread(), 64) << "nothing read from the FIFO";
    EXPECT_FALSE(dir.exists("NONE"));

    int fd = -1;
    uint64_t size = 1;
    ASSERT_EQ(openHostFile(dir.file("NEW").c_str(), O_RDWR | O_CREAT, 10, &fd, &size), HostFileVerdict::Usable);
    EXPECT_EQ(size, 0u);
    ::close(fd);
    EXPECT_TRUE(dir.exists("NEW")) << "made when asked for";
}

// A regular file that gives fewer bytes than its size promised (a file of the kernel's whose size is
// a page while it holds a line, as a file cut short between the examination and the read would) is
// not taken for the whole file: it cannot be read, and nothing of it is given.
TEST(HostFiles, AFileThatGivesLessThanItsSizeIsNotReadAsWhole)
{
    std::string shortFile;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                                  "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
        const int fd = ::open(candidate, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        std::vector<char> buffer(8192);
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                             static_cast<size_t>(st.st_size) < buffer.size();
        const ssize_t got = regular ? ::read(fd, buffer.data(), buffer.size()) : -1;
        ::close(fd);
        if (got >= 0 && got < st.st_size) {
            shortFile = candidate;
            break;
        }
    }
    if (shortFile.empty()) GTEST_SKIP() << "no file here gives less than its size";
    std::string bytes = "old";
    errno = 0;
    EXPECT_EQ(readHostFile(shortFile.c_str(), 1 << 20, &bytes), HostFileVerdict::Inaccessible) << shortFile;
    EXPECT_EQ(errno, EIO) << shortFile;
    EXPECT_EQ(bytes, "") << shortFile;
}

// A file replaced whole: made or replaced only when it is a regular file; a FIFO (with or without a
// reader), a device or a folder is refused at once and left as it was.
TEST(HostFiles, AHostFileIsReplacedOnlyWhenItIsARegularFile)
{
    TempDataDir dir;
    dir.write("OLD", {1, 2, 3});
    dir.makeDirectory("DIR");
    std::filesystem::create_symlink("/dev/null", dir.file("DEV"));
    HeldFifo fifo(dir.file("FIFO"), 64);
    ASSERT_TRUE(fifo.made());
    ASSERT_EQ(::mkfifo(dir.file("LONELY").c_str(), 0644), 0) << "a FIFO nobody reads";
    for (const char* name : {"OLD", "NEW"}) {
        std::string why = "untouched";
        const uint8_t nine = 9;
        ASSERT_TRUE(replaceHostFile(dir.file(name).c_str(), &nine, 1, &why)) << name << ": " << why;
        EXPECT_EQ(dir.read(name), std::vector<uint8_t>{9}) << name;
    }
    for (const char* name : {"DIR", "DEV", "FIFO", "LONELY"}) {
        std::string why;
        EXPECT_FALSE(replaceHostFile(dir.file(name).c_str(), "x", 1, &why)) << name;
        EXPECT_EQ(why, "not a regular file") << name;
    }
    std::string why;
    EXPECT_FALSE(replaceHostFile(dir.file("NODIR/X").c_str(), "x", 1, &why));
    EXPECT_EQ(why, std::strerror(ENOENT));
    EXPECT_EQ(fifo.unread(), 64);
}


std::atomic<int> g_interruptions{0};
void countInterruption(int) { g_interruptions.fetch_add(1); }

// A large buffer written to a pipe whose reader takes it a little at a time, while the writer is
// interrupted again and again by a signal whose handler does not restart the call: each write
// comes back short, or with EINTR, and the buffer still arrives whole and in order.
TEST(HostFiles, AWholeBufferIsWrittenThroughShortAndInterruptedWrites)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::vector<uint8_t> sent(size_t{1} << 20);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>((i * 131) ^ (i >> 11));
    struct sigaction interrupt {};
    struct sigaction before {};
    interrupt.sa_handler = countInterruption;
    sigemptyset(&interrupt.sa_mask);
    interrupt.sa_flags = 0;   // no SA_RESTART: a write the signal interrupts returns
    ASSERT_EQ(::sigaction(SIGUSR2, &interrupt, &before), 0);
    g_interruptions = 0;
    bool written = false;
    int error = 0;
    std::thread writer([&] {
        written = writeHostBytes(ends[1], sent.data(), sent.size());
        error = errno;
        ::close(ends[1]);
    });
    std::vector<uint8_t> received;
    uint8_t piece[1000];
    for (;;) {
        ::pthread_kill(writer.native_handle(), SIGUSR2);
        const ssize_t n = ::read(ends[0], piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.insert(received.end(), piece, piece + n);
    }
    writer.join();
    ::sigaction(SIGUSR2, &before, nullptr);
    ::close(ends[0]);
    EXPECT_TRUE(written) << std::strerror(error);
    EXPECT_GT(g_interruptions.load(), 0);
    ASSERT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes arrive in order";
}

// A replace never writes into the old file: a reader that holds it open still reads the old bytes,
// a hard link to it keeps them, the link the replace went through stays a link, the new file keeps
// the old one's permission bits (and its owner and group, another user's included), and nothing is
// left beside it.
TEST(HostFiles, AReplaceLeavesTheOldFileWholeToItsReaders)
{
    TempDataDir dir;
    dir.write("OLD", {1, 2, 3});
    ASSERT_EQ(::chmod(dir.file("OLD").c_str(), 0640), 0);
    const bool otherOwner = canActAsAnotherUser();
    if (otherOwner) {
        ASSERT_EQ(::chown(dir.file("OLD").c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
    }
    ASSERT_EQ(::link(dir.file("OLD").c_str(), dir.file("HARD").c_str()), 0);
    std::filesystem::create_symlink("OLD", dir.file("LINK"));
    const int reader = ::open(dir.file("OLD").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    std::string why;
    ASSERT_TRUE(replaceHostFile(dir.file("LINK").c_str(), "\11\11", 2, &why)) << why;
    char old[4] = {};
    EXPECT_EQ(::pread(reader, old, sizeof old, 0), 3);
    EXPECT_EQ(std::string(old, 3), "\1\2\3") << "the open file keeps its bytes";
    ::close(reader);
    EXPECT_EQ(textOf(dir, "OLD"), "\11\11");
    EXPECT_EQ(textOf(dir, "HARD"), "\1\2\3") << "a hard link is split";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("LINK")));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("OLD").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_nlink, 1u);
    if (otherOwner) {
        EXPECT_EQ(st.st_uid, kUnprivilegedUser);
        EXPECT_EQ(st.st_gid, kUnprivilegedGroup);
    }
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"HARD", "LINK", "OLD"}));
}

// A file this user may not write, and one of another user (whose owner the new file could not
// keep), are not replaced: the replace says why, and leaves the file and its folder as they were.
// Run as a user without root's rights (root may write any file and give any file away).
TEST(HostFiles, AFileTheUserMayNotWriteOrCannotKeepTheOwnerOfIsNotReplaced)
{
    struct Case {
        const char* name;
        bool ownedByTheActor;   // else by this process's user, which the actor is not
        mode_t mode;
        const char* why;        // what the reason starts with
    } const cases[] = {
        {"ReadOnly", true, 0444, "Permission denied"},
        {"AnotherUsersWritableFile", false, 0666, "its owner and group cannot be kept"},
    };
    for (const Case& c : cases) {
        if (!c.ownedByTheActor && !canActAsAnotherUser()) continue;   // needs a second user: root only
        TempDataDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
        dir.write("PIC", {1, 2, 3});
        const std::string pic = dir.file("PIC");
        if (c.ownedByTheActor && canActAsAnotherUser()) {
            ASSERT_EQ(::chown(pic.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0) << c.name;
        }
        ASSERT_EQ(::chmod(pic.c_str(), c.mode), 0) << c.name;
        bool replaced = true;
        std::string why;
        runAsUnprivilegedUser([&] { replaced = replaceHostFile(pic.c_str(), "new", 3, &why); });
        EXPECT_FALSE(replaced) << c.name;
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
        EXPECT_EQ(textOf(dir, "PIC"), "\1\2\3") << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"PIC"}) << c.name;
    }
}

// A replace cut short between its write and its rename leaves its new file beside the target; the
// next replace of that target removes those whose lock nobody holds, whatever process their name
// names (this one, the first process, an ended one: in a container the simulator may run as pid 1,
// and ids name other processes in other pid namespaces), and nothing else: not one whose lock a
// process holds, exclusive (a change holding the file's lock) or shared (written, or waiting), nor
// a link or a FIFO under such a name, nor names of another form or of another file.
TEST(HostFiles, NewFilesNobodyHoldsAreRemovedByTheNextReplace)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = std::to_string(child);
    const std::string mine = std::to_string(::getpid());
    struct Case {
        std::string name;
        char kind;   // 'f' a file, 'x' held exclusive, 's' held shared, 'l' a link to a file, 'p' a FIFO
        bool stays;
    } const cases[] = {
        {"PIC.png." + ended + ".3.new", 'f', false},
        {"PIC.png." + mine + ".9.new", 'f', false},
        {"PIC.png.1.0.new", 'f', false},
        {"PIC.png." + ended + ".5.new", 'x', true},
        {"PIC.png.1.6.new", 's', true},
        {"PIC.png." + ended + ".7.new", 'l', true},
        {"PIC.png." + ended + ".8.new", 'p', true},
        {"PIC.png." + ended + ".x.new", 'f', true},   // not such a name
        {"PIC.png." + ended + ".new", 'f', true},
        {"OTHER.png." + ended + ".0.new", 'f', true},   // another file's
    };
    TempDataDir dir;
    dir.write("ELSEWHERE", {1});
    std::vector<int> holders;
    std::vector<std::string> want = {"ELSEWHERE", "PIC.png"};
    for (const Case& c : cases) {
        if (c.kind == 'l') {
            std::filesystem::create_symlink(dir.file("ELSEWHERE"), dir.file(c.name));
        } else if (c.kind == 'p') {
            ASSERT_EQ(::mkfifo(dir.file(c.name).c_str(), 0644), 0) << c.name;
        } else {
            dir.write(c.name, {1});
        }
        if (c.kind == 'x' || c.kind == 's') {
            holders.push_back(::open(dir.file(c.name).c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_GE(holders.back(), 0) << c.name;
            ASSERT_EQ(::flock(holders.back(), c.kind == 'x' ? LOCK_EX : LOCK_SH), 0) << c.name;
        }
        if (c.stays) want.push_back(c.name);
    }
    std::string why;
    const bool replaced = replaceHostFile(dir.file("PIC.png").c_str(), "p", 1, &why);
    for (const int holder : holders) ::close(holder);
    ASSERT_TRUE(replaced) << why;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entriesOf(dir.path()), want);
    EXPECT_EQ(textOf(dir, "ELSEWHERE"), "\1") << "what a link names stays";
}

// The same sweep made by an ordinary user: a new file nobody holds that the user may not open to
// take its lock (root's, mode 0600) stays, since nothing tells whether it is in use; the user's
// own goes.
TEST(HostFiles, AnOrdinaryUsersReplaceKeepsTheNewFilesItCannotJudge)
{
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs a file of another user: root only";
    TempDataDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string others = "PIC.png.1.0.new";
    const std::string own = "PIC.png.1.1.new";
    dir.write(others, {1});
    dir.write(own, {1});
    ASSERT_EQ(::chmod(dir.file(others).c_str(), 0600), 0);
    ASSERT_EQ(::chown(dir.file(own).c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0);
    EXPECT_TRUE(inProcessAsOrdinaryUser([&] { return replaceHostFile(dir.file("PIC.png").c_str(), "p", 1) ? 0 : 1; }));
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"PIC.png", others}));
}

// A sweep that has taken the lock of a stale new file removes the name only while it still holds
// the file locked: another file put under the name meanwhile (here one held by a change) stays.
TEST(HostFiles, ASweepRemovesOnlyTheFileWhoseLockItTook)
{
    TempDataDir dir;
    const std::string stale = dir.file("PIC.png.1.0.new");
    dir.write("PIC.png.1.0.new", {1});
    dir.write("HELD", {2});
    const int held = ::open(dir.file("HELD").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    std::vector<std::string> swept;
    HostFileChangeSteps steps;
    steps.sweepLocked = [&](const std::string& name) {
        swept.push_back(name);
        ASSERT_EQ(::rename(dir.file("HELD").c_str(), name.c_str()), 0);
    };
    std::string why;
    const bool replaced = [&] {
        const ChangeSteps set(std::move(steps));
        return replaceHostFile(dir.file("PIC.png").c_str(), "p", 1, &why);
    }();
    ::close(held);
    EXPECT_TRUE(replaced) << why;
    EXPECT_EQ(swept, std::vector<std::string>{stale});
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"PIC.png", "PIC.png.1.0.new"}));
    EXPECT_EQ(textOf(dir, "PIC.png.1.0.new"), "\2") << "the file put under the name stays";
}

// A sweep of another process may take a new file in the moment between its making and its lock,
// and remove it: the maker sees it gone (its lock is of a file no name holds) and makes another,
// for a replace and for a change alike.
TEST(HostFiles, ANewFileSweptBeforeItsLockIsMadeAgain)
{
    TempDataDir dir;
    dir.write("F", {'a'});
    std::vector<std::string> made;
    HostFileChangeSteps steps;
    steps.beforeNewFileLock = [&](const std::string& name) {
        made.push_back(name);
        if (made.size() % 2 == 1) {
            ASSERT_EQ(::unlink(name.c_str()), 0);   // as a sweep that took it does
        }
    };
    const ChangeSteps set(std::move(steps));
    std::string why;
    const bool replaced = replaceHostFile(dir.file("PIC").c_str(), "p", 1, &why);
    const bool changed = changeHostFile(dir.file("F").c_str(), 1 << 20,
                                        [](const std::string& current, std::string* next, std::string*) {
                                            *next = current + "b";
                                            return true;
                                        },
                                        &why);
    EXPECT_TRUE(replaced) << why;
    EXPECT_TRUE(changed) << why;
    EXPECT_EQ(made.size(), 4u) << "each made twice";
    EXPECT_EQ(textOf(dir, "PIC"), "p");
    EXPECT_EQ(textOf(dir, "F"), "ab");
    EXPECT_EQ(entriesOf(dir.path()), (std::vector<std::string>{"F", "PIC"}));
}

// The descriptors that a change holds while a program may be started beside it (another thread of
// the simulator starting one): every one it opened or copied is close-on-exec, so a program started
// between its write and its rename holds neither the new file's lock nor the file's.
TEST(HostFiles, EveryDescriptorOfAChangeIsClosedOnExec)
{
    const auto openDescriptors = [] {
        std::set<int> listed;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            listed.insert(std::stoi(entry.path().filename().string()));
        std::set<int> fds;   // without the listing's own descriptor, closed by now
        for (const int fd : listed) {
            if (::fcntl(fd, F_GETFD) >= 0) fds.insert(fd);
        }
        return fds;
    };
    TempDataDir dir;
    dir.write("F", {'a'});
    const std::set<int> before = openDescriptors();
    std::vector<std::string> inherited;
    int seen = 0;
    HostFileChangeSteps steps;
    const auto check = [&](const std::string&) {
        for (const int fd : openDescriptors()) {
            if (before.count(fd) != 0) continue;
            ++seen;
            if ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0)
                inherited.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)));
        }
    };
    steps.beforeLock = check;
    steps.beforeRename = check;
    const ChangeSteps set(std::move(steps));
    std::string why;
    const bool changed = changeHostFile(dir.file("F").c_str(), 1 << 20,
                                        [](const std::string& current, std::string* next, std::string*) {
                                            *next = current + "b";
                                            return true;
                                        },
                                        &why);
    EXPECT_TRUE(changed) << why;
    EXPECT_GE(seen, 4) << "the file read and the new file's lock, at each step";
    EXPECT_EQ(inherited, std::vector<std::string>{});
}

// A symbolic link in a folder others may write to, that another user owns, is never written
// through: whoever planted it chose the file a replace or a change would write over (a file only
// root may read, or a name not made yet). The caller's own links and root's are followed; so is
// another user's link in a folder that user cannot write to. Run as root and as an ordinary user.
TEST(HostFiles, ALinkAnotherUserPlantedInASharedFolderIsNotWrittenThrough)
{
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs links of another user: root only";
    TempDataDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(makeFoldersWithModes(dir.path(), {{"shared", 01777}, {"group", 0775}, {"roots", 0755}, {"secret", 0700}}),
              "");
    struct Case {
        const char* link;   // made in its folder
        const char* to;     // made first unless its name ends in "new"; nobody's in "shared"
        bool nobodyOwnsIt;
        bool asRoot;        // else as the ordinary user
        bool change;        // changeHostFile, else replaceHostFile
        bool refused;
    } const cases[] = {
        {"shared/A.bin", "secret/A", true, true, false, true},
        {"shared/B.dat", "secret/Bnew", true, true, false, true},
        {"shared/C.ini", "secret/C", true, true, true, true},
        {"group/D.bin", "secret/D", true, true, false, true},
        {"shared/E.bin", "shared/A.bin", false, true, false, true},   // root's link to the planted one
        {"roots/F.bin", "secret/F", true, true, false, false},
        {"shared/G.bin", "secret/G", false, true, false, false},
        {"shared/H.bin", "shared/h", true, false, false, false},
        {"shared/I.ini", "shared/i", true, false, true, false},
        {"shared/J.bin", "shared/j", false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string to = c.to;
        if ((to.size() < 3 || to.substr(to.size() - 3) != "new") && !dir.exists(to)) {
            dir.write(to, {'o'});
            if (to.rfind("shared/", 0) == 0) {
                ASSERT_EQ(::chown(dir.file(to).c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0) << c.link;
            }
        }
        const std::string link = dir.file(c.link);
        ASSERT_EQ(::symlink(dir.file(to).c_str(), link.c_str()), 0) << c.link;
        if (c.nobodyOwnsIt) {
            ASSERT_EQ(::lchown(link.c_str(), kUnprivilegedUser, kUnprivilegedGroup), 0) << c.link;
        }
    }
    for (const Case& c : cases) {
        const std::string link = dir.file(c.link);
        const std::string end = std::string(c.to) == "shared/A.bin" ? "secret/A" : c.to;
        const std::string before = dir.exists(end) ? textOf(dir, end) : "(none)";
        std::string why;
        const auto write = [&] {
            if (!c.change) return replaceHostFile(link.c_str(), "w", 1, &why);
            return changeHostFile(link.c_str(), 1 << 20,
                                  [](const std::string&, std::string* next, std::string*) {
                                      *next = "w";
                                      return true;
                                  },
                                  &why);
        };
        if (c.asRoot) {
            EXPECT_EQ(write(), !c.refused) << c.link << ": " << why;
            const std::string hop = std::string(c.to) == "shared/A.bin" ? dir.file(c.to) + " is " : "";
            EXPECT_EQ(why, c.refused ? (hop.empty() ? std::string(kPlantedLinkReason) : hop + kPlantedLinkReason) : "")
                << c.link;
        } else {
            EXPECT_TRUE(inProcessAsOrdinaryUser([&] { return write() ? 0 : 1; })) << c.link;
        }
        EXPECT_EQ(dir.exists(end) ? textOf(dir, end) : "(none)", c.refused ? before : "w") << c.link;
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.link << ": the link stays";
    }
}

// An output opened for appending (a capture, a drive C: file) keeps the same rule: another user's
// link in a folder others may write to is refused with the reason, whether it points at a file only
// root may read or at a name not made yet, and nothing is made or written; the caller's own links,
// root's and plain names open, appended to where the chain ends. Run as root and as an ordinary
// user.
TEST(HostFiles, AnOutputIsNeverOpenedThroughALinkAnotherUserPlanted)
{
    if (!canActAsAnotherUser()) GTEST_SKIP() << "needs links of another user: root only";
    constexpr uid_t kThirdUser = 4321;   // neither root nor the ordinary user (it need not exist)
    TempDataDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(makeFoldersWithModes(dir.path(), {{"shared", 01777}, {"secret", 0700}}), "");
    struct Case {
        const char* name;   // in "shared"
        const char* to;     // the link's target, made first ("o", the owner's) unless it ends in "new"; null: none
        uid_t linkOwner;
        uid_t fileOwner;
        bool asRoot;        // else as the ordinary user
        bool drive;         // openHostFile(O_RDWR | O_CREAT), as drive C: makes a file; else openHostOutput
        bool refused;
    } const cases[] = {
        {"A.bin", "secret/A", kUnprivilegedUser, 0, true, false, true},
        {"B.bin", "secret/Bnew", kUnprivilegedUser, 0, true, false, true},
        {"C.dat", "secret/C", kUnprivilegedUser, 0, true, true, true},
        {"D.bin", "shared/A.bin", 0, 0, true, false, true},   // root's link to a planted one
        {"E.bin", "secret/E", 0, 0, true, false, false},
        {"F.bin", nullptr, 0, 0, true, false, false},
        {"G.bin", "shared/g", kThirdUser, kUnprivilegedUser, false, false, true},
        {"H.bin", "shared/hnew", kThirdUser, kUnprivilegedUser, false, false, true},
        {"I.bin", "shared/i", kUnprivilegedUser, kUnprivilegedUser, false, false, false},
        {"J.dat", "shared/j", kUnprivilegedUser, kUnprivilegedUser, false, true, false},
        {"K.bin", nullptr, 0, 0, false, false, false},
    };
    const auto isNew = [](const std::string& to) { return to.size() >= 3 && to.substr(to.size() - 3) == "new"; };
    for (const Case& c : cases) {
        if (!c.to) continue;
        const std::string to = c.to;
        if (!isNew(to) && !dir.exists(to)) {
            dir.write(to, {'o'});
            ASSERT_EQ(::chown(dir.file(to).c_str(), c.fileOwner, c.fileOwner), 0) << c.name;
        }
        const std::string link = dir.file(std::string("shared/") + c.name);
        ASSERT_EQ(::symlink(dir.file(to).c_str(), link.c_str()), 0) << c.name;
        ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0) << c.name;
    }
    for (const Case& c : cases) {
        const std::string name = dir.file(std::string("shared/") + c.name);
        const std::string end = !c.to ? std::string("shared/") + c.name
                                      : std::string(c.to) == "shared/A.bin" ? "secret/A" : c.to;
        const std::string before = dir.exists(end) ? textOf(dir, end) : "";
        std::string why;
        std::string opened;
        int error = 0;
        const auto write = [&] {
            int fd = -1;
            uint64_t size = 0;
            if (c.drive) {
                if (openHostFile(name.c_str(), O_RDWR | O_CREAT, UINT64_MAX, &fd, &size) != HostFileVerdict::Usable)
                    fd = -1;
                else
                    ::lseek(fd, 0, SEEK_END);
            } else {
                fd = openHostOutput(name.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666, &opened, &why);
            }
            error = fd < 0 ? errno : 0;
            if (fd < 0) return 1;
            const bool written = ::write(fd, "w", 1) == 1 && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
            ::close(fd);
            return written ? 0 : 2;
        };
        if (c.asRoot) {
            EXPECT_EQ(write(), c.refused ? 1 : 0) << c.name << ": " << why;
            EXPECT_EQ(error, c.refused ? EPERM : 0) << c.name;
            if (!c.drive) {
                const std::string hop = std::string(c.to ? c.to : "") == "shared/A.bin" ? dir.file("shared/A.bin") + " is " : "";
                EXPECT_EQ(why, c.refused ? (hop.empty() ? std::string(kPlantedLinkReason) : hop + kPlantedLinkReason) : "")
                    << c.name;
                if (!c.refused) EXPECT_EQ(opened, dir.file(end)) << c.name << ": the name the chain ends on";
            }
        } else {
            EXPECT_TRUE(inProcessAsOrdinaryUser([&] { return write() == (c.refused ? 1 : 0) ? 0 : 1; })) << c.name;
        }
        if (c.refused) {
            EXPECT_EQ(dir.exists(end) ? textOf(dir, end) : "(none)", isNew(end) ? "(none)" : before) << c.name;
        } else {
            EXPECT_EQ(textOf(dir, end), before + "w") << c.name << ": appended where the chain ends";
        }
        if (c.to) EXPECT_TRUE(std::filesystem::is_symlink(name)) << c.name << ": the link stays";
    }
}

// An output named by a link of /proc (/dev/stdout, /dev/fd/N) opens what the kernel's link stands
// for, as a plain open does: a pipe, whose link reads as no name ("pipe:[N]"), and a device.
TEST(HostFiles, AnOutputNamedByTheKernelsLinkOpensWhatItStandsFor)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    for (const std::string& name : {"/dev/fd/" + std::to_string(pipeEnds[1]), "/proc/self/fd/" + std::to_string(pipeEnds[1])}) {
        std::string why;
        const int fd = openHostOutput(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK, 0666, nullptr, &why);
        ASSERT_GE(fd, 0) << name << ": " << why;
        EXPECT_EQ(::write(fd, "p", 1), 1) << name;
        ::close(fd);
        char got = 0;
        EXPECT_EQ(::read(pipeEnds[0], &got, 1), 1) << name;
        EXPECT_EQ(got, 'p') << name;
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    std::string why;
    const int null = openHostOutput("/dev/null", O_WRONLY | O_CREAT | O_APPEND, 0666, nullptr, &why);
    EXPECT_GE(null, 0) << why;
    if (null >= 0) ::close(null);
}

// Changes refused: the file, its folder and the lock are left as they were, and the reason is told.
TEST(HostFiles, ARefusedChangeLeavesTheFileAsItWas)
{
    constexpr uint64_t kBound = 16;
    struct Case {
        const char* name;
        std::string start;     // the file's contents
        std::string next;      // what the change makes of them
        const char* refusal;   // the change's own refusal, or nullptr
        bool lockedByAnother;
        const char* why;
    } const cases[] = {
        {"ResultOverTheBound", "a", std::string(kBound + 1, 'x'), nullptr, false,
         "the result would be larger than 16 bytes"},
        {"ResultAtTheBound", "a", std::string(kBound, 'x'), nullptr, false, ""},
        {"FileOverTheBound", std::string(kBound + 1, 'a'), "b", nullptr, false, "larger than 16 bytes"},
        {"ChangeRefuses", "a", "b", "not wanted", false, "not wanted"},
        {"LockedByAnother", "a", "b", nullptr, true, "locked by another program"},
    };
    for (const Case& c : cases) {
        TempDataDir dir;
        dir.write("F", std::vector<uint8_t>(c.start.begin(), c.start.end()));
        const int holder = ::open(dir.file("F").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        if (c.lockedByAnother) {
            ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << c.name;
        }
        std::string seen;
        std::string why;
        const bool changed = changeHostFile(dir.file("F").c_str(), kBound,
                                            [&](const std::string& current, std::string* next, std::string* refusal) {
                                                seen = current;
                                                if (c.refusal) {
                                                    *refusal = c.refusal;
                                                    return false;
                                                }
                                                *next = c.next;
                                                return true;
                                            },
                                            &why);
        ::close(holder);
        const bool wanted = std::string(c.why).empty();
        EXPECT_EQ(changed, wanted) << c.name;
        EXPECT_EQ(why, wanted ? std::string() : std::string(c.why)) << c.name;
        EXPECT_EQ(textOf(dir, "F"), wanted ? c.next : c.start) << c.name;
        if (!c.lockedByAnother && c.start.size() <= kBound) {
            EXPECT_EQ(seen, c.start) << c.name;
        }
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"F"}) << c.name;
    }
}

// Another program's save that has renamed its new file over the one this change read, and still
// holds that old file's lock (its folder being forced to a slow disk, say), while this change is
// about to lock the file it read: the change does not wait for that lock, nor give up on it; it
// goes round again on the file the other left, and both saves' lines are in the file. A file the
// other still holds under its name is waited for, and given up only after the bound (the row
// "LockedByAnother" above).
TEST(HostFiles, AChangeWhoseFileWasReplacedWhileItWaitedGoesRoundAgainOnTheNewOne)
{
    TempDataDir dir;
    const std::string file = dir.file("F");
    dir.write("F", {'a', '\n'});
    int holder = -1;   // the other save's descriptor of the file it replaced, locked
    HostFileChangeSteps steps;
    steps.beforeLock = [&](const std::string& target) {
        if (holder >= 0) return;
        EXPECT_EQ(target, file);
        holder = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        std::string why;
        ASSERT_TRUE(replaceHostFile(file.c_str(), "a\nother\n", 8, &why)) << why;
    };
    const ChangeSteps set(std::move(steps));
    std::vector<std::string> seen;
    std::string why;
    const bool changed = changeHostFile(file.c_str(), 1 << 20,
                                        [&](const std::string& current, std::string* next, std::string*) {
                                            seen.push_back(current);
                                            *next = current + "mine\n";
                                            return true;
                                        },
                                        &why);
    ASSERT_GE(holder, 0) << "the step before the lock was taken";
    ::close(holder);
    EXPECT_TRUE(changed) << why;
    EXPECT_EQ(why, "");
    EXPECT_EQ(textOf(dir, "F"), "a\nother\nmine\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"a\n", "a\nother\n"})) << "made again on what the other left";
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"F"});
}

// The clock of the lock's bound, moved by the test alone.
class TestClock {
public:
    std::function<std::chrono::steady_clock::time_point()> now()
    {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms_.load())); };
    }
    void advance(std::chrono::milliseconds by) { ms_ += by.count(); }

private:
    std::atomic<int64_t> ms_{0};
};

void appended(const std::string& line, const std::string& current, std::string* next) { *next = current + line; }

// Another simulator's save holds the file's lock while its rename takes longer than the bound (a
// slow or busy disk): this change keeps waiting, past the bound, as long as that save is renaming,
// and then goes round again on what it left; both lines are in the file. The rename ends while the
// change pauses, or just as it looks for a change renaming (the save is then gone from beside the
// file, its rename done and the lock let go, before the look): never taken for a foreign holder.
TEST(HostFiles, AChangeBeingRenamedIsWaitedForHoweverLong)
{
    enum class Ends : uint8_t { WhileItPauses, AsItLooks };
    struct Case {
        const char* name;
        Ends ends;
    } const cases[] = {
        {"WhileItPauses", Ends::WhileItPauses},
        {"AsItLooks", Ends::AsItLooks},
    };
    for (const Case& c : cases) {
        TempDataDir dir;
        const std::string file = dir.file("F");
        dir.write("F", {'a', '\n'});
        TestClock clock;
        std::promise<void> renaming;
        std::promise<void> renameEnds;
        std::promise<void> renamed;
        std::atomic<bool> slowOne{true};
        std::atomic<bool> firstFlush{true};
        bool let = false;
        int pauses = 0;
        int looks = 0;
        constexpr int kPausesPastTheBound = 20;
        const auto letTheRenameEnd = [&] {
            if (!std::exchange(let, true)) renameEnds.set_value();
        };
        HostFileChangeSteps steps;
        steps.whileHeld = [&](const std::string&) {
            if (++pauses == 1) clock.advance(std::chrono::minutes(10));
            if (c.ends == Ends::WhileItPauses && pauses == 1 + kPausesPastTheBound) letTheRenameEnd();
        };
        steps.beforeRenamingLook = [&](const std::string&) {
            if (c.ends != Ends::AsItLooks || ++looks != kPausesPastTheBound) return;
            letTheRenameEnd();
            renamed.get_future().wait();
        };
        steps.beforeRename = [&](const std::string&) {
            if (!slowOne.exchange(false)) return;
            renaming.set_value();
            renameEnds.get_future().wait();   // the disk holds the rename up
        };
        steps.atFolderFlush = [&](const std::string&) {
            if (firstFlush.exchange(false)) renamed.set_value();   // the slow save's, renamed
        };
        steps.now = clock.now();
        const ChangeSteps set(std::move(steps));
        bool slowSaved = false;
        std::string slowWhy;
        std::thread slow([&] {
            slowSaved = changeHostFile(file.c_str(), 1 << 20,
                                       [](const std::string& current, std::string* next, std::string*) {
                                           appended("slow\n", current, next);
                                           return true;
                                       },
                                       &slowWhy);
        });
        renaming.get_future().wait();
        std::vector<std::string> seen;
        std::string why;
        const bool saved = changeHostFile(file.c_str(), 1 << 20,
                                          [&](const std::string& current, std::string* next, std::string*) {
                                              seen.push_back(current);
                                              appended("mine\n", current, next);
                                              return true;
                                          },
                                          &why);
        letTheRenameEnd();   // when this change gave up
        slow.join();
        EXPECT_TRUE(slowSaved) << c.name << ": " << slowWhy;
        EXPECT_TRUE(saved) << c.name << ": " << why;
        EXPECT_GE(pauses, kPausesPastTheBound) << c.name << ": waited past the bound";
        EXPECT_EQ(seen, (std::vector<std::string>{"a\n", "a\nslow\n"})) << c.name;
        EXPECT_EQ(textOf(dir, "F"), "a\nslow\nmine\n") << c.name;
        EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"F"}) << c.name;
    }
}

// Whatever else holds the file's lock is given up on once the bound has passed: a program that is
// no change of the file, even while a change of it waits beside (its new file held shared) or a
// change of another file is being renamed. The file is left as it was, and told.
TEST(HostFiles, AnythingElseHoldingTheLockIsGivenUpOnAfterTheBound)
{
    struct Case {
        const char* name;
        const char* beside;   // a new file beside, or nullptr
        int lock;             // how it is held
    } const cases[] = {
        {"NothingBeside", nullptr, 0},
        {"AWaitingChange", "F.1.0.new", LOCK_SH},
        {"AnotherFilesChangeRenaming", "G.1.0.new", LOCK_EX},
    };
    for (const Case& c : cases) {
        TempDataDir dir;
        dir.write("F", {'a'});
        const int holder = ::open(dir.file("F").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        int besideHolder = -1;
        std::vector<std::string> want = {"F"};
        if (c.beside) {
            dir.write(c.beside, {'b'});
            besideHolder = ::open(dir.file(c.beside).c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(besideHolder, 0) << c.name;
            ASSERT_EQ(::flock(besideHolder, c.lock), 0) << c.name;
            want.push_back(c.beside);
        }
        TestClock clock;
        int pauses = 0;
        std::string why;
        const bool saved = [&] {
            HostFileChangeSteps steps;
            steps.whileHeld = [&](const std::string&) {
                if (++pauses == 1) clock.advance(kHostFileLockBound);
            };
            steps.now = clock.now();
            const ChangeSteps set(std::move(steps));
            return changeHostFile(dir.file("F").c_str(), 1 << 20,
                                  [](const std::string& current, std::string* next, std::string*) {
                                      appended("mine", current, next);
                                      return true;
                                  },
                                  &why);
        }();
        ::close(holder);
        if (besideHolder >= 0) ::close(besideHolder);
        EXPECT_FALSE(saved) << c.name;
        EXPECT_EQ(why, "locked by another program") << c.name;
        EXPECT_EQ(pauses, 1) << c.name << ": given up once the bound passed";
        EXPECT_EQ(textOf(dir, "F"), "a") << c.name;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(entriesOf(dir.path()), want) << c.name;
    }
}

// A change holds the file's lock for its check and its rename alone: where it forces the folder to
// the disk (and sweeps the new files of ended processes after that), another program may take the
// lock of the file it read, and that of the file now under the name, at once; so may it where a
// missing file is made, and where a file is replaced whole.
TEST(HostFiles, AChangeLetsGoOfTheLockBeforeItForcesTheFolderToTheDisk)
{
    TempDataDir dir;
    const std::string file = dir.file("F");
    dir.write("F", {'a'});
    const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);   // another program's, of the file read
    ASSERT_GE(other, 0);
    const auto lockFree = [](int fd) {
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (free) ::flock(fd, LOCK_UN);
        return free ? "free" : "held";
    };
    std::vector<std::string> seen;   // at each flush: the target, and whether the locks were free
    HostFileChangeSteps steps;
    steps.atFolderFlush = [&](const std::string& target) {
        const int now = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        std::string what = target + ": named " + lockFree(now);
        if (now >= 0) ::close(now);
        if (target == file) what += std::string(", read ") + lockFree(other);
        seen.push_back(what);
    };
    const ChangeSteps set(std::move(steps));
    std::string why;
    const auto append = [](const std::string& current, std::string* next, std::string*) {
        *next = current + "b";
        return true;
    };
    EXPECT_TRUE(changeHostFile(file.c_str(), 1 << 20, append, &why)) << why;
    ::close(other);
    EXPECT_TRUE(changeHostFile(dir.file("NEW").c_str(), 1 << 20, append, &why)) << why;
    EXPECT_TRUE(replaceHostFile(dir.file("PIC").c_str(), "p", 1, &why)) << why;
    EXPECT_EQ(seen, (std::vector<std::string>{file + ": named free, read free", dir.file("NEW") + ": named free",
                                              dir.file("PIC") + ": named free"}));
    EXPECT_EQ(textOf(dir, "F"), "ab");
    EXPECT_EQ(textOf(dir, "NEW"), "b");
}

// Changes made at once by several processes, each adding lines one change at a time, and a missing
// file made by whichever comes first: every line of every process is in the file at the end.
TEST(HostFiles, ChangesOfSeveralProcessesAtOnceEachStartFromTheOneBefore)
{
    constexpr int kProcesses = 3;
    constexpr int kChanges = 40;
    TempDataDir dir;
    const std::string file = dir.file("LIST");
    EXPECT_TRUE(inProcessesAtOnce(kProcesses, [&](int p) {
        int failures = 0;
        for (int i = 0; i < kChanges; ++i) {
            const std::string line = std::to_string(p) + ":" + std::to_string(i) + "\n";
            const bool ok =
                changeHostFile(file.c_str(), 1 << 20, [&](const std::string& current, std::string* next, std::string*) {
                    *next = current + line;
                    return true;
                });
            if (!ok) ++failures;
        }
        return failures;
    }));
    std::set<std::string> lines;
    std::string text = textOf(dir, "LIST");
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.insert(text.substr(at, end - at));
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kChanges; ++i)
            EXPECT_EQ(lines.count(std::to_string(p) + ":" + std::to_string(i)), 1u) << p << ":" << i;
    }
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"LIST"});
}

}  // namespace
