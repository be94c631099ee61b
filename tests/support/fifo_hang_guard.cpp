// The hang guard of calls that must not wait on a FIFO (see fifo_hang_guard.h).
#include "fifo_hang_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// Opens each FIFO for writing and closes it: a reader waiting in its open goes on (a writer came)
// and then reads the end of the file (the writer left). Nothing happens to a FIFO without a reader.
void releaseReaders(const std::vector<std::string>& fifos)
{
    for (const std::string& path : fifos) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
}

}  // namespace

::testing::AssertionResult returnsWithoutWaitingOnFifos(const std::string& what, const std::vector<std::string>& fifos,
                                                         const std::function<void()>& call, std::chrono::seconds limit)
{
    if (limit <= std::chrono::seconds(0) || 2 * limit > kHangGuardLimit) {
        return ::testing::AssertionFailure() << what << ": a hang guard of twice " << limit.count()
                                             << " s would not end by " << kHangGuardLimit.count()
                                             << " s, half the test's limit of " << kTestTimeout.count() << " s";
    }
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    bool hung = false;
    std::thread watch([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (returned.wait_for(hold, limit, [&] { return done; })) return;
        hung = true;
        // Each open the call makes waits anew: release them until it returns. The short wait
        // between rounds only paces the release.
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (!done) {
            if (std::chrono::steady_clock::now() > giveUp) {
                std::fprintf(stderr, "%s hung, and not on a FIFO the test released\n", what.c_str());
                std::abort();
            }
            hold.unlock();
            releaseReaders(fifos);
            hold.lock();
            returned.wait_for(hold, std::chrono::milliseconds(10), [&] { return done; });
        }
    });
    call();
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    returned.notify_all();
    watch.join();
    if (hung) return ::testing::AssertionFailure() << what << " hung on a FIFO";
    return ::testing::AssertionSuccess();
}
