// Locked, guarded, wiped memory for secrets.
#include "vault/secure_buffer.h"

#include "vault/sodium_init.h"

#include <cstring>
#include <new>
#include <sodium.h>
#include <utility>

namespace vault {

SecureBuffer::SecureBuffer(size_t size) {
    // Size 0 allocates nothing and leaves the buffer null, which release() accepts.
    if (size == 0)
        return;
    detail::ensureSodium();
    // Locking can fail under a low RLIMIT_MEMLOCK; the memory is still guarded and wiped then.
    m_data = static_cast<char*>(sodium_malloc(size));
    if (!m_data)
        throw std::bad_alloc();
    m_size = size;
    // sodium_malloc() fills new memory with a non-zero pattern; guessBits() counts on zeros here
    // for its terminator.
    sodium_memzero(m_data, m_size);
}

SecureBuffer::SecureBuffer(const char* data, size_t size) : SecureBuffer(size) {
    if (size)
        std::memcpy(m_data, data, size);
}

SecureBuffer::SecureBuffer(SecureBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

SecureBuffer& SecureBuffer::operator=(SecureBuffer&& other) noexcept {
    // Without this check, self-assignment would free the secret before taking it over.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecureBuffer::~SecureBuffer() {
    release();
}

void SecureBuffer::truncate(size_t size) {
    if (size >= m_size)
        return;
    // The allocation keeps its size, so the dropped tail is wiped now: cutting 48 bytes to 32
    // zeroes bytes 32 to 47.
    sodium_memzero(m_data + size, m_size - size);
    m_size = size;
}

void SecureBuffer::release() noexcept {
    if (m_data)
        sodium_free(m_data); // wipes before unmapping
    m_data = nullptr;
    m_size = 0;
}

void wipe(std::string& text) noexcept {
    if (!text.empty())
        sodium_memzero(text.data(), text.size());
    text.clear();
}

void wipe(QByteArray& bytes) noexcept {
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

void wipe(QString& text) noexcept {
    QString::DataPointer& d = text.data_ptr();
    // data_ptr() does not detach, so the characters are zeroed in place, for every QString sharing
    // them; isMutable() is false for a QStringLiteral, whose storage may be read-only.
    if (d.isMutable() && d.size > 0)
        sodium_memzero(d.data(), size_t(d.size) * sizeof(char16_t));
    text.clear();
}

} // namespace vault
