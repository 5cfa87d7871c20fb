#pragma once

// Counts what happens to the files of one folder while the watch lives: by default the renames
// that put a file in place, as every whole-file save of an existing file does; IN_OPEN counts
// the times a file is opened.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

namespace sorvan::testing {

class FolderWatch
{
public:
    // Creations are watched too but not counted: the kernel merges an event into an identical
    // one just before it, and a temporary's creation keeps two renames onto a name apart.
    explicit FolderWatch(const std::string& folder, std::uint32_t events = IN_MOVED_TO)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_events(events)
    {
        if (m_fd >= 0)
            m_bWatching = ::inotify_add_watch(m_fd, folder.c_str(), events | IN_CREATE) >= 0;
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool Watching() const { return m_bWatching; }

    // The events of `name` since the watch began.
    int Count(const std::string& name)
    {
        Drain();
        const auto it = m_counts.find(name);
        return it == m_counts.end() ? 0 : it->second;
    }

private:
    void Drain()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && (event->mask & m_events) != 0)
                    ++m_counts[event->name];
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    std::uint32_t m_events;
    bool m_bWatching = false;
    std::map<std::string, int> m_counts;
};

} // namespace sorvan::testing
