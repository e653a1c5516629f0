// Every operating-system operation the launcher needs. The rest of the code is
// the same on every build; win32/ and posix/ implement this header.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovik::platform {

#ifdef _WIN32
inline constexpr wchar_t kDirSeparator = L'\\';
inline constexpr wchar_t kPathListSeparator = L';';
// File names compare without regard to letter case.
inline constexpr bool kPathsIgnoreCase = true;
// How a text file ends its lines.
inline constexpr const char* kLineBreak = "\r\n";
#else
inline constexpr wchar_t kDirSeparator = L'/';
inline constexpr wchar_t kPathListSeparator = L':';
inline constexpr bool kPathsIgnoreCase = false;
inline constexpr const char* kLineBreak = "\n";
#endif

// ---- process ---------------------------------------------------------------

// Full path of the running executable, however long.
std::wstring executablePath();
// The current directory, however long; empty when it cannot be read.
std::wstring currentDirectory();
bool changeDirectory(const std::wstring& dir);
// False when the variable is not set.
bool getEnvironment(const std::wstring& name, std::wstring& value);
unsigned long processId();
// Splits a command-line tail the way the system's own parser does.
std::vector<std::wstring> splitCommandLine(const std::wstring& tail);
// The bytes of the resource `name` of the numbered type `type` (RT_RCDATA is
// 10) in the running program's own file, in the language the system's own
// lookup finds first. False when the program carries no such resource, and
// always where programs carry no resources (Linux).
bool programResource(std::uint16_t type, const std::wstring& name, std::string& bytes);
// One argument as the C run-time's and CommandLineToArgvW's parsers read it
// back: quoted when it is empty or holds a blank or a quote, backslashes
// doubled before a quote and before the closing quote.
std::wstring quoteArgument(const std::wstring& argument);

// ---- files -----------------------------------------------------------------

// True when a search for the path finds at least one entry: an existing file or
// folder, or a wildcard pattern with a match.
bool pathExists(const std::wstring& path);

// True when a file or folder of exactly this name exists; '*' and '?' are
// taken literally.
bool existsLiterally(const std::wstring& path);

enum class FileRead {
    Read,       // the whole file is in `bytes`
    NotOpened,  // missing, a folder, a pipe, a device, or a read failed
    TooLarge,   // more than the limit; `bytes` is empty
};

// Reads a whole regular file of at most `maxBytes` bytes, sharing it with other
// programs. Only a regular file is opened for reading, and opening never
// waits: a pipe or a device is refused without a byte read from it.
FileRead readRegularFile(const std::wstring& path, std::uint64_t maxBytes, std::string& bytes);

// Reads a whole regular file of any size (readRegularFile without a limit).
inline bool readFileBytes(const std::wstring& path, std::string& bytes) {
    return readRegularFile(path, UINT64_MAX, bytes) == FileRead::Read;
}

// A regular file opened read-only for reads at any offset. Closes itself.
class RandomAccessFile {
public:
    RandomAccessFile();
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    // Opens the file, sharing it with other programs for reading, writing and
    // deletion, and closes the one opened before. False when it cannot be opened
    // or is not a regular file (a folder, a pipe, a device); opening never waits
    // for a writer.
    bool open(const std::wstring& path);
    bool isOpen() const;
    // The size of the file when it was opened; 0 when none is open.
    std::uint64_t size() const;
    // Puts exactly `count` bytes from `offset` into `bytes`. False, with `bytes`
    // empty, when fewer are there (by the size when opened) or the read fails.
    bool readAt(std::uint64_t offset, std::size_t count, std::string& bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// True when `path` is taken from the current folder: not empty, not beginning
// at a root ("/"; on Windows "C:\", "\\server\share", "\" or "/") and, on
// Windows, not naming a drive ("C:file" is taken from drive C's own folder).
bool isRelativePath(const std::wstring& path);

// Appends bytes to a file, creating it when missing and sharing it with other
// programs. False when it cannot be opened, is not a regular file (a pipe, a
// device) or cannot be written; opening never waits.
bool appendToFile(const std::wstring& path, const std::string& bytes);

struct DirectoryEntry {
    std::wstring name;
    bool isDirectory = false;
};

// One directory listing, in the order the file system returns it, without the
// "." and ".." entries that the systems report. Closes itself.
class DirectorySearch {
public:
    // `directory` ends with a separator; the listing is of "directory*".
    explicit DirectorySearch(const std::wstring& directory);
    ~DirectorySearch();
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    bool isOpen() const;
    bool next(DirectoryEntry& entry);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Identity of the folder a path reaches (links followed): equal for two paths
// that reach the same folder. Empty when the folder cannot be opened.
std::string directoryIdentity(const std::wstring& path);

// ---- memory ----------------------------------------------------------------

struct MemoryStatus {
    std::uint64_t totalPhysicalBytes = 0;
    std::uint64_t availablePhysicalBytes = 0;
};

// Physical memory and the process's address space. Tests replace it.
class MemoryInfo {
public:
    virtual ~MemoryInfo();
    virtual MemoryStatus status();
    // Size in kilobytes of the largest free region of this process's address space.
    virtual std::uint64_t largestFreeRegionKb();
};
MemoryInfo& memoryInfo();
void setMemoryInfo(MemoryInfo* replacement);  // nullptr restores the system's

// ---- registry --------------------------------------------------------------

// Read-only view of HKEY_LOCAL_MACHINE. Tests replace it; the Linux build has no
// registry and sees an empty one.
class Registry {
public:
    virtual ~Registry();
    // Names of the subkeys of `path`, in enumeration order, stopping at the first
    // index that cannot be read. Empty when the key cannot be opened.
    virtual std::vector<std::wstring> subkeyNames(const std::wstring& path);
    // The text of a value up to its first NUL; false when the key or value is
    // missing, or the data is longer than 259 characters.
    virtual bool readString(const std::wstring& path, const std::wstring& valueName, std::wstring& value);
    // A 32-bit number value (REG_DWORD); false when the key or value is missing
    // or the value is of another type.
    virtual bool readNumber(const std::wstring& path, const std::wstring& valueName, std::uint32_t& value);
};
Registry& registry();
void setRegistry(Registry* replacement);  // nullptr restores the system's

// ---- user ------------------------------------------------------------------

// Where a failure is shown, and how the process then ends. Tests replace it.
// Which failure is shown is the reporting's choice: the first of the process.
class ErrorSink {
public:
    // What a failure on another thread does while the first one is shown:
    // wait for the end that the first one brings, or, once the first one has
    // been shown, end the process itself (a service, whose host ends it).
    enum class LaterFailures { AwaitTheEnd, EndTheProcess };

    explicit ErrorSink(LaterFailures laterFailures = LaterFailures::AwaitTheEnd) : m_laterFailures(laterFailures) {}
    virtual ~ErrorSink();
    // Shows one warning: a message box on Windows, the text's lines on
    // standard error elsewhere. `link`, when not empty, is a page that helps
    // (where to get Java): the box asks whether to open it in the browser,
    // the lines end with it.
    virtual void show(const std::wstring& caption, const std::wstring& text, const std::wstring& link);
    // Ends the process with exit code 1.
    [[noreturn]] virtual void end();
    LaterFailures laterFailures() const { return m_laterFailures; }

private:
    LaterFailures m_laterFailures;
};
ErrorSink& errorSink();
// The lines of a warning as standard error shows them: the text split at line
// feeds (carriage returns dropped, empty lines left out), every line after the
// first indented by two blanks, and the line that names `link` last.
std::vector<std::wstring> warningLines(const std::wstring& text, const std::wstring& link);
void setErrorSink(ErrorSink* replacement);  // nullptr restores the system's

// What the windowed programs do on the user's desktop: the warning box, a
// question answered Yes or No, a page opened in the default browser. Tests
// replace it. Elsewhere there is no desktop: nothing is shown, every question
// is answered No and no page opens.
class Desktop {
public:
    virtual ~Desktop();
    virtual void showWarning(const std::wstring& caption, const std::wstring& text);
    // True when the user answers Yes.
    virtual bool askYesNo(const std::wstring& caption, const std::wstring& text);
    // Opens an http or https address with the user's default browser; false
    // when it cannot.
    virtual bool openInBrowser(const std::wstring& url);
    // A later start lets the program that owns its instance come to the
    // foreground (the system lets only the foreground program hand that on).
    virtual void allowForeground(unsigned long processId);
    // Brings this process's visible top-level window forward, restored when
    // it is minimised; nothing when it has none.
    virtual void bringWindowForward();
};
Desktop& desktop();
void setDesktop(Desktop* replacement);  // nullptr restores the system's

// The text of a warning that offers a page: the question the windowed
// programs ask, and the line the others end with.
std::wstring linkQuestion(const std::wstring& text, const std::wstring& link);
std::wstring linkLine(const std::wstring& link);

// A hidden, disabled tool window that holds the launcher's place while the JVM
// loads. Destroys itself.
class PlaceholderWindow {
public:
    PlaceholderWindow();
    ~PlaceholderWindow();
    PlaceholderWindow(const PlaceholderWindow&) = delete;
    PlaceholderWindow& operator=(const PlaceholderWindow&) = delete;
    bool exists() const;
    void destroy();

private:
    void* m_handle = nullptr;
};

// ---- text ------------------------------------------------------------------

// Wide text to the narrow text the Java runtime's C interface takes: the
// process's ANSI code page on Windows, UTF-8 elsewhere. False when it cannot be
// converted.
bool toNarrow(const std::wstring& text, std::string& narrow);
// Wide text from narrow text of the same kind. On Linux bytes that are not
// UTF-8 (a file name in Latin-1) are kept as U+DC80 to U+DCFF, which toNarrow
// and every file operation turn back into the same bytes.
std::wstring fromNarrow(const std::string& narrow);
// Wide text to UTF-16 code units.
std::u16string toUtf16(const std::wstring& text);

// ---- libraries -------------------------------------------------------------

// A library loaded by full path. Unloads itself unless released.
class Library {
public:
    // Loads the library; on failure returns null and puts the system's reason
    // in `error`.
    static std::unique_ptr<Library> load(const std::wstring& path, std::wstring& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    void* symbol(const char* name) const;
    // Leaves the library loaded for the rest of the process.
    void release();

private:
    explicit Library(void* handle);
    void* m_handle;
};

// Lets libraries that the JVM library needs be found in `dir` (the Java home's
// bin folder holds the run-time libraries of newer Java versions).
void addLibrarySearchDirectory(const std::wstring& dir);

// The machine type of a library file: "i386", "amd64", "arm64", another name,
// or empty when the file is not one this system loads.
std::wstring libraryMachine(const std::wstring& path);
// The machine type this launcher was built for.
std::wstring ownMachine();

// ---- threads ---------------------------------------------------------------

// A thread of the launcher's own, with a stack of a chosen size.
class Thread {
public:
    struct Impl;

    // Starts `body` on a new thread whose stack has `stackBytes` (0: the
    // system's default). Null when the system gives no such thread.
    static std::unique_ptr<Thread> start(std::function<void()> body, std::size_t stackBytes = 0);
    // Waits for the thread's end.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Waits for the thread's end; an exception that left the body is thrown
    // again here.
    void join();

private:
    explicit Thread(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// ---- one instance per user -------------------------------------------------

// A connection between a later start of a program and the start that owns
// its instance. Closes itself.
class InstanceConnection {
public:
    struct Impl;
    explicit InstanceConnection(std::unique_ptr<Impl> impl);
    ~InstanceConnection();
    InstanceConnection(const InstanceConnection&) = delete;
    InstanceConnection& operator=(const InstanceConnection&) = delete;
    // Writes all the bytes within `milliseconds`.
    bool send(const std::string& bytes, unsigned milliseconds);
    // Reads exactly `count` bytes within `milliseconds`; false when the peer
    // closed, the read failed or the time ran out.
    bool receive(std::size_t count, std::string& bytes, unsigned milliseconds);
    // The process at the other end; 0 when the system does not say.
    unsigned long peerProcessId() const;

private:
    std::unique_ptr<Impl> m_impl;
};

// The place where later starts of a program reach the start that owns its
// instance: one process of this user (and, on Windows, this logon session)
// owns a key at a time, for as long as it keeps the channel. Windows: a
// named pipe made with the first-instance flag, remote clients rejected,
// open to this user only. Linux: a Unix socket of mode 0600 beside a lock
// file that the owner holds locked, in $XDG_RUNTIME_DIR or a 0700 folder of
// the user's under the temporary folder; a peer of another user is refused.
class InstanceChannel {
public:
    struct Impl;
    enum class Claim { Owned, Taken, Failed };
    // Tries to own `key` (letters, digits and '-'): Owned puts the channel in
    // `channel`; Taken means another process owns it; Failed puts the reason
    // in `error`. Of two processes that claim at once, one owns it.
    static Claim claim(const std::wstring& key, std::unique_ptr<InstanceChannel>& channel, std::wstring& error);
    // Connects to the owner of `key` within `milliseconds`; null when no
    // process owns it or its owner does not listen (yet, or any more).
    static std::unique_ptr<InstanceConnection> connect(const std::wstring& key, unsigned milliseconds);
    explicit InstanceChannel(std::unique_ptr<Impl> impl);
    ~InstanceChannel();
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;
    // The next peer of this user, waited for at most `milliseconds`; null
    // when none came in that time.
    std::unique_ptr<InstanceConnection> accept(unsigned milliseconds);

private:
    std::unique_ptr<Impl> m_impl;
};

// ---- Java installations ----------------------------------------------------

// Where a Java installation keeps its files on this system. Texts that are
// added to a Java home begin with a separator.
struct JavaHomeLayout {
    const wchar_t* libraryFolder;  // from the home to the folder that holds the JVM type folders
    const wchar_t* homeSuffix;     // what the Java home of such a JVM adds to the given home
};

struct JavaInstallationLayout {
    // The JVM library's file name in its type folder (client, server).
    const wchar_t* jvmLibraryName;
    // A configured Java home: the places of the type folders, in the order tried.
    std::vector<JavaHomeLayout> configuredHomeLayouts;
    // The type folders' place in a runtime and in a development kit of the
    // original layout (the kit's runtime in its jre folder).
    const wchar_t* runtimeLibraryFolder;
    const wchar_t* kitLibraryFolder;
    // Installations of any age: the places that may hold the type folders, in
    // the order they are tried.
    std::vector<const wchar_t*> runtimeLibraryFolderChoices;
    std::vector<const wchar_t*> kitLibraryFolderChoices;
    // The folder of the libraries that the JVM library loads beside itself
    // (its C run-time on Windows); the launcher lets the system search it.
    const wchar_t* companionFolder;
    // C run-time libraries preloaded from the home; the first that loads stays.
    std::vector<const wchar_t*> cRuntimeLibraries;
    const wchar_t* splashLibrary;
    // A development kit has a Java compiler (this path inside the home); a
    // runtime has not.
    const wchar_t* compiler;
    // Folders whose subfolders are Java homes, searched after the registry.
    std::vector<std::wstring> installationFolders;
};
const JavaInstallationLayout& javaInstallationLayout();

// ---- console control -------------------------------------------------------

// The console control events of the process. On Linux SIGINT arrives as
// Interrupt and SIGTERM as Close.
enum class ConsoleEvent { Interrupt, Break, Close, Logoff, Shutdown, Other };

// Handles one event on a thread of the system's; true when it was handled.
using ConsoleHandler = bool (*)(ConsoleEvent event);

// Passes the process's console control events to a handler for as long as it
// lives. One at a time.
class ConsoleHandlerScope {
public:
    explicit ConsoleHandlerScope(ConsoleHandler handler);
    ~ConsoleHandlerScope();
    ConsoleHandlerScope(const ConsoleHandlerScope&) = delete;
    ConsoleHandlerScope& operator=(const ConsoleHandlerScope&) = delete;
    // False when the system refused the handler.
    bool installed() const { return m_installed; }

private:
    bool m_installed = false;
};

}  // namespace tovik::platform

// ============================================================================
// The console programs and Windows services: threads that wait for each
// other, the process's standard streams and end, the service control manager
// and the event log. On Linux there is no service control manager: its
// operations answer kErrorNotSupported.
// ============================================================================
namespace tovik::platform {

// ---- waiting between threads -----------------------------------------------

// A lock that one thread holds at a time.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    void lock();
    void unlock();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Holds a Mutex for as long as it lives.
class MutexLock {
public:
    explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.lock(); }
    ~MutexLock() { m_mutex.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// A signal that threads wait for: once set, it stays set.
class Event {
public:
    Event();
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    void set();
    // True when the event is set, at once or within `milliseconds`.
    bool wait(unsigned milliseconds);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// ---- standard streams and the process's end --------------------------------

enum class StandardStream { Output, Error };

// Writes the text and a line break to the process's standard output or error:
// to a console as wide text; to a file or pipe in the ANSI code page, as the
// Java program's own output (UTF-8 on Linux). False when nothing could be
// written.
bool writeLine(StandardStream stream, const std::wstring& text);

// The error sink of console programs: the text's lines on standard error (the
// first the failure's own), the page that helps when there is one, then exit
// code 1.
class StandardErrorSink : public ErrorSink {
public:
    void show(const std::wstring& caption, const std::wstring& text, const std::wstring& link) override;
};

// Ends the process at once with the code, after the C run-time's streams are
// flushed; other threads do not run on.
[[noreturn]] void endProcess(int code);

// The local time as "YYYY-MM-DD hh:mm:ss".
std::wstring localTimeText();

// ---- system error codes the launcher tells apart (Windows' numbers) --------

inline constexpr unsigned long kErrorAccessDenied = 5;
inline constexpr unsigned long kErrorNotSupported = 50;
inline constexpr unsigned long kErrorInvalidName = 123;
inline constexpr unsigned long kErrorInvalidLevel = 124;
inline constexpr unsigned long kErrorInvalidServiceControl = 1052;
inline constexpr unsigned long kErrorServiceCannotAcceptControl = 1061;
inline constexpr unsigned long kErrorServiceNotActive = 1062;
inline constexpr unsigned long kErrorServiceSpecific = 1066;
inline constexpr unsigned long kErrorServiceDoesNotExist = 1060;
inline constexpr unsigned long kErrorServiceMarkedForDelete = 1072;
inline constexpr unsigned long kErrorServiceExists = 1073;
inline constexpr unsigned long kErrorDuplicateServiceName = 1078;
inline constexpr unsigned long kErrorInvalidServiceAccount = 1057;

// The system's own text for an error code; empty when it has none.
std::wstring systemErrorText(unsigned long code);

// ---- the service control manager, as an installer sees it ------------------

// What installing a service registers.
struct ServiceDefinition {
    std::wstring name;
    std::wstring displayName;
    // The executable's quoted full path and the arguments, as one command line.
    std::wstring commandLine;
    bool automaticStart = true;  // else started on demand
    std::wstring account;        // empty: LocalSystem
};

// One setting beyond the definition, each its own configuration level (which
// a system may not support: kErrorInvalidLevel).
struct ServiceOption {
    enum class Kind {
        Description,       // text
        PreshutdownTimeout,  // milliseconds
        // Restart after each delay in turn (the last for every later
        // failure); the failure count starts again after resetSeconds.
        FailureActions,
        // The failure actions also apply when the service stops with an error
        // code of its own, not only when its process ends unexpectedly.
        FailureActionsOnErrorExit,
        DelayedAutomaticStart,
    };
    Kind kind = Kind::Description;
    std::wstring text;
    std::uint32_t milliseconds = 0;
    std::vector<std::uint32_t> restartDelaysMs;
    std::uint32_t resetSeconds = 0;
};

enum class ServiceState { Stopped, StartPending, StopPending, Running, Other };

struct ServiceStatus {
    ServiceState state = ServiceState::Stopped;
    std::uint32_t checkpoint = 0;
    std::uint32_t waitHintMs = 0;
    std::uint32_t win32ExitCode = 0;    // kErrorServiceSpecific with serviceExitCode
    std::uint32_t serviceExitCode = 0;
};

// The service control manager of the local machine. Each operation opens what
// it needs and answers 0 or the system's error code. Tests replace it.
class ServiceManager {
public:
    virtual ~ServiceManager();
    virtual unsigned long create(const ServiceDefinition& service);
    virtual unsigned long configure(const std::wstring& name, const ServiceOption& option);
    virtual unsigned long query(const std::wstring& name, ServiceStatus& status);
    // Asks the service to stop; returns without waiting.
    virtual unsigned long stop(const std::wstring& name);
    // Deletes the service; a running one goes once it has stopped.
    virtual unsigned long remove(const std::wstring& name);
    // Makes `messageFile` (a program with the launcher's message table) the
    // message file of the application event log's source `name`, and removes
    // the source again.
    virtual unsigned long registerEventSource(const std::wstring& name, const std::wstring& messageFile);
    virtual unsigned long unregisterEventSource(const std::wstring& name);
    // Waits between two queries.
    virtual void pause(unsigned milliseconds);
};
ServiceManager& serviceManager();
void setServiceManager(ServiceManager* replacement);  // nullptr restores the system's

// ---- the service control manager, as a service process sees it -------------

enum class ServiceControl { Stop, Shutdown, Preshutdown, Interrogate, Other };

// Handles one control request on the dispatcher's thread and returns at once;
// false when the control is not handled.
using ServiceControlHandler = std::function<bool(ServiceControl control)>;
// The service's main function: the start arguments, the service's name first.
using ServiceMainFunction = std::function<void(const std::vector<std::wstring>& arguments)>;

// What a service process asks of the system. Tests replace it.
class ServiceHost {
public:
    virtual ~ServiceHost();
    // True when the service control manager started this process.
    virtual bool startedByManager();
    // Connects to the service control manager, which calls `main` on a thread
    // of its own; returns once the service has reported that it stopped: 0, or
    // the system's error code.
    virtual unsigned long runDispatcher(ServiceMainFunction main);
    // From `main`, first: where control requests go.
    virtual unsigned long registerHandler(const std::wstring& name, ServiceControlHandler handler);
    // Reports the state; a running service accepts stop, shutdown and
    // pre-shutdown, a pending one nothing.
    virtual unsigned long report(const ServiceStatus& status);
    // Points standard output and error (the system's handles and the C
    // run-times of the process) at the two files, appended and created when
    // missing: 0 or the system's error code.
    virtual unsigned long redirectOutput(const std::wstring& outputFile, const std::wstring& errorFile);
    // Writes an error event with the text to the application event log.
    virtual void logErrorEvent(const std::wstring& source, const std::wstring& text);
    [[noreturn]] virtual void endProcess(int code);
};
ServiceHost& serviceHost();
void setServiceHost(ServiceHost* replacement);  // nullptr restores the system's

}  // namespace tovik::platform

// ---- startup cache: its folder and files, background processes, the JVM's output ----

namespace tovik::platform {

// The folder that holds the launcher's class-data caches unless the
// configuration names one: %LOCALAPPDATA%\Tovik\cache on Windows,
// ${XDG_CACHE_HOME:-~/.cache}/tovik elsewhere. Empty when the system names no
// such place.
std::wstring defaultStartupCacheFolder();

// What a path names now, links followed.
struct FileStamp {
    bool exists = false;
    bool isDirectory = false;
    std::uint64_t size = 0;
    // The last modification, as finely as the system keeps it: nanoseconds
    // since 1970 on POSIX systems, 100-nanosecond units since 1601 on Windows.
    std::int64_t modified = 0;
};
FileStamp fileStamp(const std::wstring& path);

// Creates the folder and every missing folder above it. True when it exists
// as a folder afterwards.
bool createFolders(const std::wstring& path);
// Creates an empty file that does not exist yet; false when it exists or
// cannot be made (a folder that cannot be written).
bool createNewFile(const std::wstring& path);
// Renames a file within its file system; an existing `to` is replaced in the
// same step, so that another process sees the old file or the new one, never
// a part.
bool renameFile(const std::wstring& from, const std::wstring& to);
// Gives `to` the access permissions of `from` (Linux: the mode bits, the
// execute bits among them; Windows keeps what the folder gives). False when
// `from` cannot be read or `to` cannot be changed.
bool copyFilePermissions(const std::wstring& from, const std::wstring& to);
// Deletes a file, also one marked read-only. False when it stays.
bool removeFile(const std::wstring& path);
// The bytes this user may still write on the folder's file system; false when
// the system does not say.
bool freeBytes(const std::wstring& folder, std::uint64_t& bytes);
// Whether a process with this id is running.
bool processRunning(unsigned long pid);

// Starts `program` with `arguments` (those after the program's own name) and
// the launcher's environment plus `variable`=`value`, in the background: no
// window, standard streams on the null device, in a session of its own so that
// closing the launcher's terminal or console does not end it. Does not wait.
bool startBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& variable, const std::wstring& value);
// The same, waiting for its end: its exit code, or -1 when it could not start.
int runBackgroundProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                         const std::wstring& variable, const std::wstring& value);

// The JVM's "vfprintf" hook hands over the output the JVM would write itself,
// as a format and its arguments, with the JVM's C stream. Whether that output
// can be written where the JVM would have written it: not on Windows, where the
// stream belongs to the JVM's own C run-time and not to the launcher's.
#ifdef _WIN32
inline constexpr bool kJvmOutputPassesThrough = false;
#else
inline constexpr bool kJvmOutputPassesThrough = true;
#endif
// The text of a format and its arguments, as the C run-time's printf makes it
// (empty where the output does not pass through).
std::string formatJvmOutput(const char* format, va_list args);
// Writes text to the file that the JVM's stream writes to, unbuffered as the
// JVM writes without the hook. Does nothing where the output cannot pass.
void writeJvmOutput(void* stream, const std::string& text);

}  // namespace tovik::platform
