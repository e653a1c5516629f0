#include "service/RollingLog.h"

#include <cstring>
#include <utility>

namespace tovik {

RollingLog::RollingLog(std::wstring path, std::uint64_t maxBytes, unsigned keep, std::unique_ptr<LogFiles> files,
                       Notice notice)
    : m_path(std::move(path)), m_maxBytes(maxBytes), m_keep(keep), m_files(std::move(files)),
      m_notice(std::move(notice)) {}

std::wstring RollingLog::rolledName(const std::wstring& path, unsigned number) {
    static const std::wstring kExtension = L".log";
    const std::wstring suffix = L"." + std::to_wstring(number);
    if (path.size() > kExtension.size() && path.compare(path.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
        return path.substr(0, path.size() - kExtension.size()) + suffix + kExtension;
    return path + suffix;
}

bool RollingLog::open() {
    m_open = m_files->open(m_path, m_size);
    if (!m_open) {
        if (!m_writeFailing && m_notice) m_notice(L"Cannot open the log file " + m_path);
        m_writeFailing = true;
        return false;
    }
    // A file that outgrew the size in an earlier run is ended first.
    if (m_maxBytes > 0 && m_size > m_maxBytes) roll();
    return m_open;
}

void RollingLog::close() {
    if (m_open) m_files->close();
    m_open = false;
}

void RollingLog::write(const char* bytes, std::size_t count) {
    while (count > 0) {
        if (m_maxBytes == 0) {
            put(bytes, count);
            return;
        }
        // The byte that brings the file to the size is the first that may end
        // it; the file ends at the latest kOverrunBytes past the size, unless
        // a roll has failed and the file is written on until one works.
        const std::uint64_t limit = m_maxBytes + kOverrunBytes;
        const std::size_t first = m_size >= m_maxBytes ? 0 : static_cast<std::size_t>(m_maxBytes - m_size - 1);
        if (first >= count) {
            put(bytes, count);
            return;
        }
        const bool cuttable = m_size < limit;
        const std::size_t room = cuttable ? static_cast<std::size_t>(limit - m_size) : count;
        const std::size_t end = room < count ? room : count;
        const void* found = std::memchr(bytes + first, '\n', end - first);
        std::size_t taken;
        if (found) taken = static_cast<std::size_t>(static_cast<const char*>(found) - bytes) + 1;
        else if (cuttable && room <= count) taken = room;
        else {
            put(bytes, count);
            return;
        }
        put(bytes, taken);
        roll();
        bytes += taken;
        count -= taken;
    }
}

void RollingLog::put(const char* bytes, std::size_t count) {
    if (!m_open && !(m_open = m_files->open(m_path, m_size))) {
        if (!m_writeFailing && m_notice) m_notice(L"Cannot open the log file " + m_path + L": output is lost");
        m_writeFailing = true;
        return;
    }
    if (m_files->write(bytes, count)) {
        m_size += count;
        m_writeFailing = false;
        return;
    }
    // A full disk: what did not fit is lost, the file's length is what it
    // was told to be, and the next write tries again.
    m_size += count;
    if (!m_writeFailing && m_notice) m_notice(L"Cannot write the log file " + m_path + L" (is the disk full?): output is lost");
    m_writeFailing = true;
}

bool RollingLog::shiftOldFiles() {
    // Moves the old files up by one as far as the first gap, so that a roll
    // tried again after a failure deletes nothing more.
    unsigned gap = 1;
    while (gap <= m_keep && m_files->exists(rolledName(m_path, gap))) ++gap;
    if (gap > m_keep) {
        gap = m_keep;
        if (!m_files->remove(rolledName(m_path, m_keep))) return false;
    }
    for (unsigned number = gap; number > 1; --number)
        if (!m_files->rename(rolledName(m_path, number - 1), rolledName(m_path, number))) return false;
    return true;
}

void RollingLog::roll() {
    close();
    const bool rolled = m_keep == 0 ? m_files->remove(m_path)
                                    : shiftOldFiles() && m_files->rename(m_path, rolledName(m_path, 1));
    if (rolled) {
        m_rollFailing = false;
    } else if (!m_rollFailing) {
        m_rollFailing = true;
        if (m_notice)
            m_notice(L"Cannot roll the log file " + m_path +
                     L" (is it or an older one held open by another program?): it is written on and rolled at a "
                     L"later line");
    }
    m_open = m_files->open(m_path, m_size);
}

}  // namespace tovik
