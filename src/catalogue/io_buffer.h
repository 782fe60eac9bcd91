// The memory a read fills or a write takes. It starts on a 64-byte boundary: the kernel copies to
// and from user memory fastest there, and a large read into memory that starts 1 to 31 bytes past
// one takes three to four times as long on some processors. The start is this type's own property,
// whatever the allocator would have given.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

namespace pairfold {

class IoBuffer {
public:
    static constexpr std::size_t alignment = 64;

    IoBuffer() : bytes_(nullptr) {}  // none
    // `size` bytes, zeroed when asked.
    explicit IoBuffer(std::size_t size, bool zeroed = false)
        : bytes_(static_cast<char*>(::operator new[](size, std::align_val_t{alignment})))
    {
        if (zeroed)
            std::memset(bytes_, 0, size);
    }
    ~IoBuffer() { release(); }
    IoBuffer(IoBuffer&& other) noexcept : bytes_(std::exchange(other.bytes_, nullptr)) {}
    IoBuffer& operator=(IoBuffer&& other) noexcept
    {
        if (this != &other) {
            release();
            bytes_ = std::exchange(other.bytes_, nullptr);
        }
        return *this;
    }
    IoBuffer(const IoBuffer&) = delete;
    IoBuffer& operator=(const IoBuffer&) = delete;

    char* get() { return bytes_; }
    const char* get() const { return bytes_; }

private:
    void release() noexcept
    {
        if (bytes_ != nullptr)
            ::operator delete[](bytes_, std::align_val_t{alignment});
    }

    char* bytes_;
};

}  // namespace pairfold
