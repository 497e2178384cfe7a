#pragma once
// A piece of a test run in a child process that may kill itself (SIGKILL, as a crash or a kill would end the
// program) at a point of its choosing, so that the test sees what such an end leaves behind.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace vemra::test {

// Runs `body` in a child process and waits for it; true when the child ended by SIGKILL (from `body`), false when
// `body` returned. A child that ends any other way fails the test.
template <class Body>
bool killedInChild(Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the child ended otherwise: " << status;
    return WIFSIGNALED(status);
}

} // namespace vemra::test
