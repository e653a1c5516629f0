// Background processes on POSIX systems: posix_spawn with the standard streams
// on /dev/null, a session of their own, and the signal state of a new program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/Utf8.h"
#include "platform/Process.h"

extern char** environ;

namespace tovik::platform {
namespace {

class SpawnActions {
public:
    SpawnActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnActions() {
        if (m_ok) posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attributes) == 0; }
    ~SpawnAttributes() {
        if (m_ok) posix_spawnattr_destroy(&m_attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

// Starts the process; its id, or -1.
pid_t spawn(const std::wstring& program, const std::vector<std::wstring>& arguments, const std::wstring& variable,
            const std::wstring& value) {
    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) return -1;
    for (int fd = 0; fd <= 2; ++fd)
        if (posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) != 0)
            return -1;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of the launcher's: the JVM and the program leave files and
    // sockets open without close-on-exec, and a listening socket held by a
    // background process would keep the program's port busy after its end.
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), 3) != 0) return -1;
#endif
    // The spawning thread may be one of the JVM's, with signals blocked and
    // handlers set: the new program starts with none blocked and the defaults.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    if (posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
        posix_spawnattr_setsigdefault(attributes.get(), &all) != 0 ||
        posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
        return -1;

    std::vector<std::string> texts;
    texts.push_back(posix::toUtf8(program));
    for (const std::wstring& argument : arguments) texts.push_back(posix::toUtf8(argument));
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(&text[0]);
    argv.push_back(nullptr);

    const std::string name = posix::toUtf8(variable);
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, name.c_str(), name.size()) != 0 || (*entry)[name.size()] != '=')
            environment.emplace_back(*entry);
    environment.push_back(name + "=" + posix::toUtf8(value));
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(&entry[0]);
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (posix_spawn(&pid, texts[0].c_str(), actions.get(), attributes.get(), argv.data(), envp.data()) != 0) return -1;
    return pid;
}

}  // namespace

bool startBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& variable, const std::wstring& value) {
    return spawn(program, arguments, variable, value) > 0;
}

int runBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const std::wstring& variable, const std::wstring& value) {
    const pid_t pid = spawn(program, arguments, variable, value);
    if (pid <= 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace tovik::platform
