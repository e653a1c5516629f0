/*
 * Binds the LogFiles interface to the file system. One AppendingFile holds the single open log,
 * and exists, rename and remove go straight to the platform's file calls. LogFiles::system returns
 * a new instance on each call, so each owner keeps a file of its own.
 */
#include "service/LogFiles.h"

#include "platform/AppendingFile.h"
#include "platform/Files.h"

namespace tovik {
namespace {

class SystemLogFiles : public LogFiles {
public:
    bool open(const std::wstring& path, std::uint64_t& size) override { return m_file.open(path, size); }
    bool write(const char* bytes, std::size_t count) override { return m_file.write(bytes, count); }
    void close() override { m_file.close(); }
    bool exists(const std::wstring& path) override { return platform::existsLiterally(path); }
    bool rename(const std::wstring& from, const std::wstring& to) override { return platform::renameFile(from, to); }
    bool remove(const std::wstring& path) override { return platform::removeFile(path); }

private:
    platform::AppendingFile m_file;
};

}  // namespace

LogFiles::~LogFiles() = default;

std::unique_ptr<LogFiles> LogFiles::system() { return std::make_unique<SystemLogFiles>(); }

}  // namespace tovik
