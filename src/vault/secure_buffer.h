// Memory for secrets: locked, guarded pages that are wiped when released.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace vault {

// A fixed-size byte buffer in locked memory (kept out of swap where the system allows), with
// guard pages around it, wiped before it is given back. Move-only.
class SecureBuffer {
public:
    SecureBuffer() = default;
    // `size` zero bytes; throws std::bad_alloc when the memory cannot be had.
    explicit SecureBuffer(size_t size);
    SecureBuffer(const char* data, size_t size);
    SecureBuffer(SecureBuffer&& other) noexcept;
    SecureBuffer& operator=(SecureBuffer&& other) noexcept;
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;
    ~SecureBuffer();

    char* data() { return m_data; }
    const char* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    std::string_view view() const { return {m_data, m_size}; }
    QByteArrayView bytes() const { return {m_data, qsizetype(m_size)}; }
    // Forgets all but the first `size` bytes (wiping the rest); never grows.
    void truncate(size_t size);

private:
    void release() noexcept;

    char* m_data = nullptr;
    size_t m_size = 0;
};

// Overwrites the bytes a buffer holds, then empties it. A QByteArray shared with another copy is
// detached first, so wipe the last copy: the wiped one must be the only one.
void wipe(std::string& text) noexcept;
void wipe(QByteArray& bytes) noexcept;
// Overwrites the characters of a typed text where they are, then empties this copy. Unlike the
// above, a text shared with other copies is not detached: they all read the same characters (the
// field's text, the script's string, the arguments it was passed as), and all of them read zeros
// from here on. Text in read-only memory (a literal) is left alone.
void wipe(QString& text) noexcept;

} // namespace vault
