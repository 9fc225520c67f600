// Linked into every test executable and fuzz target: before anything else of
// the process runs (Qt's start-up, the test's own static objects, main), the
// process gets a fresh home of its own, so a test started by hand, by CTest
// or by any script reads and writes only its own files, never the user's
// settings, data or caches.
//
// The folder is made below the temporary folder (TMPDIR, else /tmp) and laid
// out as
//   home/     HOME
//   config/   XDG_CONFIG_HOME
//   data/     XDG_DATA_HOME
//   cache/    XDG_CACHE_HOME
//   state/    XDG_STATE_HOME
//   runtime/  XDG_RUNTIME_DIR (owner only, as Qt wants it)
//   tmp/      TMPDIR
// and named in TEV_TEST_HOME (testsupport::testHome()). Whatever these
// variables held before is replaced, unless the process was started by a
// test process for its own ends (a copy of itself under another user, say):
// then TEV_TEST_HOME names that process's home, every one of the variables
// points inside it, and they are kept. The session bus is pointed at a socket
// that does not exist, so the user's keyring and desktop services stay out
// of reach too. The folder is removed when the process
// ends normally. Only the C library is used here: nothing of Qt may be
// touched before the environment is in place.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char root[PATH_MAX];
pid_t owner = -1;

[[noreturn]] void refuse(const char* what)
{
    std::fprintf(stderr, "test isolation: %s: %s; the test does not run outside a home of its own\n", what,
                 std::strerror(errno));
    _exit(1);
}

const char* const IsolatedVariables[] = {"HOME",           "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                         "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
const char RootPrefix[] = "tev-test-";

bool isInside(const char* folder, const char* path)
{
    char resolved[PATH_MAX];
    if (!path || !realpath(path, resolved))
        return false;
    const size_t length = std::strlen(folder);
    return std::strncmp(resolved, folder, length) == 0 && (resolved[length] == '/' || resolved[length] == 0);
}

// Whether the environment is already that of a test process's home.
bool startedByATest()
{
    const char* home = std::getenv("TEV_TEST_HOME");
    char folder[PATH_MAX];
    if (!home || !realpath(home, folder))
        return false;
    const char* name = std::strrchr(folder, '/');
    if (!name || std::strncmp(name + 1, RootPrefix, sizeof RootPrefix - 1) != 0)
        return false;
    for (const char* variable : IsolatedVariables) {
        if (!isInside(folder, std::getenv(variable)))
            return false;
    }
    return true;
}

const char* temporaryParent()
{
    const char* tmp = std::getenv("TMPDIR");
    struct stat info;
    if (tmp && tmp[0] == '/' && stat(tmp, &info) == 0 && S_ISDIR(info.st_mode))
        return tmp;
    return "/tmp";
}

void makeRoot()
{
    const int length = std::snprintf(root, sizeof root, "%s/%sXXXXXX", temporaryParent(), RootPrefix);
    if (length <= 0 || size_t(length) >= sizeof root)
        refuse("the temporary folder's path is too long");
    if (!mkdtemp(root))
        refuse("no temporary folder can be made");
    // Open to a test's own child run under another user (tst_tevimport).
    if (chmod(root, 0755) != 0)
        refuse(root);
}

// Makes root/name and names it in the variable.
void pointAt(const char* variable, const char* name, mode_t mode = 0755)
{
    char path[PATH_MAX];
    const int length = std::snprintf(path, sizeof path, "%s/%s", root, name);
    if (length <= 0 || size_t(length) >= sizeof path)
        refuse("a folder's path is too long");
    if (mkdir(path, mode) != 0 || chmod(path, mode) != 0)
        refuse(path);
    if (setenv(variable, path, 1) != 0)
        refuse(variable);
}

void noSessionBus()
{
    char address[PATH_MAX + 64];
    const int length = std::snprintf(address, sizeof address, "unix:path=%s/runtime/no-session-bus", root);
    if (length <= 0 || size_t(length) >= sizeof address || setenv("DBUS_SESSION_BUS_ADDRESS", address, 1) != 0)
        refuse("DBUS_SESSION_BUS_ADDRESS");
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

// Forked children that end through exit() leave the folder to the process
// that made it.
void removeRoot()
{
    if (getpid() == owner)
        nftw(root, removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

// Priority 101 runs before every constructor of default priority, so before
// the static objects of the test and of the program's library when both are
// linked in statically.
__attribute__((constructor(101))) void isolateTestProcess()
{
    if (startedByATest())
        return;
    makeRoot();
    owner = getpid();
    pointAt("HOME", "home");
    pointAt("XDG_CONFIG_HOME", "config");
    pointAt("XDG_DATA_HOME", "data");
    pointAt("XDG_CACHE_HOME", "cache");
    pointAt("XDG_STATE_HOME", "state");
    pointAt("XDG_RUNTIME_DIR", "runtime", 0700);
    pointAt("TMPDIR", "tmp");
    if (setenv("TEV_TEST_HOME", root, 1) != 0)
        refuse("TEV_TEST_HOME");
    noSessionBus();
    std::atexit(removeRoot);
}

} // namespace
