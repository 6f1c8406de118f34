/*
 * Checks that one process at a time holds a lock in a folder and that others can hand it messages
 * through a socket there. The holder must acquire before anyone notifies it, and it picks requests
 * up by polling, one for each call. Most checks use several objects in one process; the handover
 * itself uses a forked child.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Win/Kernel/SingleInstance.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

// Runs `body` in a forked child and returns its exit status.
template <typename Body> int RunInChild(Body body)
{
    pid_t pid = fork();
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // inherited from the test process.
    if (pid == 0)
        _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which no body here returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The holder in `folder` takes the lock and a second process's request.
void HandsOverThrough(const std::string& folder)
{
    win::SingleInstance holder("Kestrelon", folder);
    ASSERT_TRUE(holder.TryAcquire());
    EXPECT_TRUE(holder.IsHeld());
    EXPECT_GE(holder.RequestFd(), 0);
    struct stat made {};
    ASSERT_EQ(stat(folder.c_str(), &made), 0);
    // The folder is made on acquiring, open to its owner alone.
    EXPECT_EQ(made.st_mode & 0777, 0700u);

    std::string message;
    EXPECT_FALSE(holder.PollRequest(&message)) << "nothing pending";
    // The exit status tells the failures apart: 1 means the child got the lock, 2 that its message
    // was not delivered.
    int child = RunInChild([&] {
        win::SingleInstance second("Kestrelon", folder);
        if (second.TryAcquire())
            return 1;
        return second.NotifyFirst("/media/clip one.avi") ? 0 : 2;
    });
    EXPECT_EQ(child, 0);
    ASSERT_TRUE(holder.PollRequest(&message));
    EXPECT_EQ(message, "/media/clip one.avi");
    EXPECT_FALSE(holder.PollRequest(&message));
}

TEST(SingleInstance, SecondProcessIsRefusedAndItsRequestReachesTheHolder)
{
    // A runtime folder made for the run, and one deeper than a socket's
    // address holds (108 bytes).
    for (const std::string& below : {std::string("missing/runtime"), "deep/" + std::string(200, 'r') + "/runtime"}) {
        SCOPED_TRACE(below.size());
        TempDir temp;
        HandsOverThrough(temp.File(below));
    }
}

TEST(SingleInstance, MessagesArriveWholeAndInOrder)
{
    TempDir temp;
    win::SingleInstance holder("Kestrelon", temp.Path());
    ASSERT_TRUE(holder.TryAcquire());
    win::SingleInstance later("Kestrelon", temp.Path());
    EXPECT_FALSE(later.TryAcquire()) << "the lock is per open file, so it holds within one process too";
    // An empty message, one beyond ASCII and a long one: each must stay separate while all three
    // wait together.
    const std::string messages[] = {"", "/films/\xC3\xA9t\xC3\xA9.sbd", std::string(3000, 'x')};
    for (const std::string& sent : messages)
        EXPECT_TRUE(later.NotifyFirst(sent));
    for (const std::string& sent : messages) {
        // The start value shows that the empty message really was stored.
        std::string received = "unset";
        ASSERT_TRUE(holder.PollRequest(&received));
        EXPECT_EQ(received, sent);
    }
}

TEST(SingleInstance, ReleasedLockIsTakenAgainOverAStaleSocket)
{
    TempDir temp;
    {
        win::SingleInstance first("Kestrelon", temp.Path());
        ASSERT_TRUE(first.TryAcquire());
    }
    win::SingleInstance next("Kestrelon", temp.Path());
    EXPECT_NE(access(next.SocketPath().c_str(), F_OK), 0) << "the socket goes with its holder";
    // An ordinary file now stands where the socket belongs, and acquiring must replace it.
    temp.Write("Kestrelon.sock", "left by a crash");
    ASSERT_TRUE(next.TryAcquire());
    EXPECT_TRUE(win::SingleInstance("Kestrelon", temp.Path()).NotifyFirst("again"));
    std::string message;
    EXPECT_TRUE(next.PollRequest(&message));
    EXPECT_EQ(message, "again");
}

TEST(SingleInstance, NobodyListensWithoutAHolder)
{
    TempDir temp;
    win::SingleInstance alone("Kestrelon", temp.Path());
    EXPECT_FALSE(alone.NotifyFirst("hello"));
    std::string message;
    EXPECT_FALSE(alone.PollRequest(&message));
    EXPECT_EQ(alone.RequestFd(), -1);
    EXPECT_EQ(alone.LockPath(), temp.Path() + "/Kestrelon.lock");
}

} // namespace
