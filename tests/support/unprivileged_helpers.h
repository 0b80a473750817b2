#pragma once
// Runs a check as an unprivileged user, for tests that need a permission to
// be refused: root is never refused one, so as root the check runs in a
// child that first drops to uid and gid 65534.

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

enum class KVUnprivilegedResult { passed, failed, cannotDropPrivileges };

inline KVUnprivilegedResult runUnprivileged(const std::function<bool()>& check)
{
    if (geteuid() != 0)
        return check() ? KVUnprivilegedResult::passed : KVUnprivilegedResult::failed;
    pid_t child = fork();
    if (child < 0)
        return KVUnprivilegedResult::cannotDropPrivileges;
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return KVUnprivilegedResult::failed;
    if (WEXITSTATUS(status) == 2)
        return KVUnprivilegedResult::cannotDropPrivileges;
    return WEXITSTATUS(status) == 0 ? KVUnprivilegedResult::passed : KVUnprivilegedResult::failed;
}
