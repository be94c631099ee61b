// Child processes let go at once (see processes_at_once.h).
#include "processes_at_once.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_access.h"

::testing::AssertionResult inProcessesAtOnce(int count, const std::function<int(int child)>& body)
{
    int gate[2] = {-1, -1};
    if (::pipe2(gate, O_CLOEXEC) != 0) return ::testing::AssertionFailure() << "no pipe for the gate";
    std::vector<pid_t> children;
    for (int n = 0; n < count; ++n) {
        const pid_t child = ::fork();
        // A failed fork ends the making only: the children already made are still released and
        // waited for, and the count check below reports the shortage.
        if (child < 0) break;
        // The child closes its own copy of the write end. While any copy stays open, read cannot
        // see the end of the pipe, so a child keeping one would wait for itself forever. _exit
        // then ends the child without running the exit handlers or flushing the stdio buffers
        // copied from the test.
        if (child == 0) {
            ::close(gate[1]);
            char go = 0;
            (void)::read(gate[0], &go, 1);   // returns when the test closes the gate
            ::_exit(body(n));
        }
        children.push_back(child);
    }
    // Closing the gate's last writer lets every child go.
    ::close(gate[0]);
    ::close(gate[1]);
    std::string failures;
    for (size_t n = 0; n < children.size(); ++n) {
        int status = -1;
        // Every child is waited for even after one has failed, so none is left as a zombie. The
        // status printed is the raw wait status, not the exit code: on Linux an exit with 1 shows
        // as 256.
        if (::waitpid(children[n], &status, 0) != children[n] || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            failures += " child " + std::to_string(n) + " (status " + std::to_string(status) + ")";
    }
    if (children.size() != static_cast<size_t>(count)) failures += " not every child could be made";
    if (failures.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed:" << failures;
}

::testing::AssertionResult inProcessAsOrdinaryUser(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "no child process could be made";
    if (child == 0) {
        // The groups first: once the user is no longer root, they cannot change.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedGroup, kUnprivilegedGroup,
                                                                            kUnprivilegedGroup) != 0 ||
                                 ::setresuid(kUnprivilegedUser, kUnprivilegedUser, kUnprivilegedUser) != 0))
            ::_exit(125);
        ::_exit(body());
    }
    int status = -1;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ::testing::AssertionFailure() << "the child did not end by itself (status " << status << ")";
    // 125 is kept for the failed change of user, so a body that returned 125 itself would be
    // reported as that.
    if (WEXITSTATUS(status) == 125) return ::testing::AssertionFailure() << "the child could not give up root";
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "the child ended with " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
}
